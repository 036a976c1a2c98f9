// IBM code page 437, the encoding of ZIP names that are not UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vellart {

// Decodes CP437 bytes to UTF-8. Bytes below 0x80 stay themselves (the DOS glyphs some converters give
// to control bytes, and their swaps of 0x1A/0x1C/0x7F, are not applied): only 0x80-0xFF are mapped.
std::string decode_cp437(std::string_view bytes);

} // namespace vellart
