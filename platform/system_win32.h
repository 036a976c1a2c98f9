// What the Windows sources of the seam share: UTF-8 text and paths in the UTF-16 form the system takes,
// the parts of a Windows path, and reading file times and kinds. Only platform/*_win32.cpp include it.
#pragma once

#include <platform/files.h>
#include <platform/result.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vellart {

// UTF-8 text as UTF-16; text that is not UTF-8 fails with ERROR_NO_UNICODE_TRANSLATION's text.
Result<std::wstring> wide_text(std::string_view text);
// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_text(std::wstring_view text);

// A path as the system takes it: refused with the NUL message like `system_path`, converted to UTF-16,
// and an absolute path too long for the classic limit given the "\\?\" form (its "/" turned into "\",
// and "." and ".." resolved, since the system takes that form literally).
Result<std::wstring> wide_system_path(std::string const& path);

bool is_path_separator(char character);
// The length of the root that starts `path`: "C:\" (3), "C:" (2), "\\server\share\" (through the
// separator after the share), a single leading separator (1), or 0 for a relative path.
std::size_t path_root_length(std::string_view path);

// Seconds since 1970 (rounded down, so earlier times are negative) of a time in the system's 100 ns
// units since 1601.
std::int64_t unix_seconds(std::int64_t system_time);
std::int64_t unix_seconds(FILETIME const& time);

// True for the reparse points that stand for another name (symbolic links, junctions): the ones
// "no follow" refuses; other reparse points (cloud placeholders, deduplicated files) are ordinary files.
bool is_name_surrogate(DWORD attributes, DWORD reparse_tag);

// The error number of a name that is taken: CreateFileW reports ERROR_FILE_EXISTS where a rename or a
// new folder report ERROR_ALREADY_EXISTS; callers see ERROR_ALREADY_EXISTS for both.
DWORD same_name_taken_error(DWORD error);

} // namespace vellart
