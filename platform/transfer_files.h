// The few file calls the transfer engine needs beyond files.h: opening an existing staging file for
// update without following a link, opening or removing a name that may legitimately be absent, and
// secure random bytes for identifiers. All block the calling thread.
#pragma once

#include <platform/result.h>
#include <platform/unique_fd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vellart {

// Opens an existing file for reading and writing, never through a final symbolic link, never truncating.
Result<UniqueFd> open_for_update_no_follow(std::string const& path);

// Opens a file for reading without following a final link and without waiting: a FIFO or device opens at
// once instead of blocking until a writer appears, so the caller can check what it opened (`status_of`)
// before reading from it. nullopt when nothing has that name.
Result<std::optional<UniqueFd>> open_for_reading_if_present(std::string const& path);

// Gives an open file the permissions a newly created file gets: 0666 less the process's umask (as
// `open` would have). When the umask cannot be read, the file keeps owner-only permissions (0600).
Result<void> give_new_file_permissions(int fd);

// Gives the file `from` the name `to`, never replacing anything there: renameat2 with RENAME_NOREPLACE,
// which works on file systems without hard links (FAT, exFAT, many network shares), or where the file
// system does not support that rename, a hard link followed by removing `from`. A taken name fails
// with the system's EEXIST text.
Result<void> move_no_replace(std::string const& from, std::string const& to);

// Removes a name; a name that is already gone counts as removed.
Result<void> remove_file_if_present(std::string const& path);

// Fills `bytes` from the system's secure random generator (aborts when none is available).
void fill_secure_random(std::span<unsigned char> bytes);

} // namespace vellart
