// Paths: the form in which a path reaches the system, what a path resolves to, and where the user's
// and the system's own folders are.
#pragma once

#include <platform/result.h>

#include <optional>
#include <string>
#include <string_view>

namespace vellart {

// The one door through which a path reaches a system call. The system reads a path up to its first
// NUL, so a path with a NUL inside would silently name another file (a prefix of the one meant);
// every platform call that hands a path to the system takes it from here, and such a path is refused.
inline constexpr std::string_view PATH_WITH_NUL_MESSAGE = "Path contains a NUL character";

// The path as the C string the system reads, or PATH_WITH_NUL_MESSAGE. The pointer lives as long as
// `path`: pass a named string, never a temporary.
Result<char const*> system_path(std::string const& path);

// The folder that holds the last component of `path`, read from the text alone (nothing is resolved):
// trailing slashes end no component ("a/b/" names "b", held by "a"), repeated slashes count as one, the
// root holds itself, and a path without a slash (or an empty one) is held by ".". On Windows "\" is a
// slash too, and a drive ("C:\", "C:") or a share ("\\server\share\") is a root.
std::string parent_folder(std::string const& path);

// The text after the last slash of `path` (on Windows "\" is a slash too); the whole path when it has
// none, and empty when it ends in a slash.
std::string_view final_component(std::string_view path);

// Whether `path` names the same place whatever the current folder: it begins at the root ("/"). On
// Windows it begins at a drive's root ("C:\", "C:/"), a share ("\\server\share\") or a slash (the root
// of the process's own drive); "C:file" depends on that drive's current folder, so it is not.
bool is_absolute_path(std::string_view path);

// The absolute path without links, "." or ".." that `path` resolves to; it must exist.
Result<std::string> canonical_path(std::string const& path);

// True when `path` resolves to something, following links (a dangling link resolves to nothing).
// Fails with the system's text when the test itself fails (for example a folder without search access).
Result<bool> exists_following_links(std::string const& path);

// Whether the system can describe a path at all, following links: the test for "is there a file I
// could hand to a library that opens it by name".
bool has_readable_metadata(std::string const& path);

// The operating system's temporary folder for the user, where private review copies are made: TMPDIR
// when it names an absolute path, otherwise /tmp (on Windows: GetTempPathW's folder).
std::string system_temporary_folder();

// The user's home folder, shown first: USERPROFILE when set and not empty, else HOME when set and not
// empty, else the password database's entry for the user running the process (on Windows: USERPROFILE,
// else the profile folder the shell names).
std::optional<std::string> find_home_folder();

// The per-user data folder that holds the transfer checkpoints: $XDG_DATA_HOME (when absolute) or
// <home>/.local/share (on Windows: the local application-data folder), joined with `application_name`.
// Only resolves the path; it does not create the folder.
Result<std::string> local_data_folder(std::string const& application_name);

// The absolute path of the running program's own file (links resolved), as the system reports it.
Result<std::string> running_program_path();

} // namespace vellart
