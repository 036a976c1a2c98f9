// Writing JSON text directly, for results too large to build as a JSON tree first. The output is
// byte-for-byte what nlohmann::json's dump() writes for the same values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellart {

// Appends `utf8` as a JSON string literal. The text must be valid UTF-8.
void append_json_string(std::string& out, std::string_view utf8);
void append_json_number(std::string& out, std::uint64_t value);

} // namespace vellart
