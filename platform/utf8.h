// Walking UTF-8 one code point at a time without a Unicode library, shared by the platforms' text
// sources and the archive's name rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vellart {

// Decodes the code point that starts at `offset` and moves `offset` past it. When the bytes there are
// not well-formed UTF-8, moves past one maximal invalid subpart (as the Unicode standard recommends for
// replacement) and returns nullopt. `offset` must be below `bytes.size()`.
std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& offset);

} // namespace vellart
