// The one door through which a path reaches a system call. The system reads a path up to its first
// NUL, so a path with a NUL inside would silently name another file (a prefix of the one meant);
// every platform call that hands a path to the system takes it from here, and such a path is refused.
#pragma once

#include <platform/result.h>

#include <string>

namespace vellart {

inline constexpr std::string_view PATH_WITH_NUL_MESSAGE = "Path contains a NUL character";

// The path as the C string the system reads, or PATH_WITH_NUL_MESSAGE. The pointer lives as long as
// `path`: pass a named string, never a temporary.
Result<char const*> system_path(std::string const& path);

} // namespace vellart
