// A folder only its user may enter: the per-user data and cache folders and the transfer checkpoints
// live in such folders, since they hold the saved server, user name, pinned fingerprint and queue.
#pragma once

#include <platform/result.h>

#include <string>

namespace vellart {

// Creates `path` (and any missing parent) with mode 0700. An existing folder must belong to the user
// running the process; one that others may read, write or enter is narrowed to 0700. Fails with the
// system's description, or with "The folder \"<path>\" belongs to another user." (nothing is changed).
Result<void> create_private_folder(std::string const& path);

} // namespace vellart
