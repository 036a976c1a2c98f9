// Each platform's full Unicode lower-case mapping (ICU on Linux in lower_case_icu.cpp, the system's own on
// Windows in lower_case_win32.cpp). Only platform/'s text sources use it: everything else calls
// to_lower_full, which maps ASCII itself.
#pragma once

#include <string>
#include <string_view>

namespace vellart {

// The full lower-case mapping (language-independent, final sigma in context) of valid UTF-8.
std::string to_lower_full_unicode(std::string_view utf8);

} // namespace vellart
