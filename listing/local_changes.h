// Changing the local side of the Files view: counting what a folder holds, deleting an item with
// everything inside it, renaming an item and creating a folder. Nothing here follows a link: a link
// is counted and removed as a link, and its target is never touched. Every call blocks on the file
// system; it runs on a worker.
#pragma once

#include <listing/folder_tally.h>
#include <platform/result.h>

#include <string>

namespace vellart {

// What the item at `path` holds (for a file or link, the item itself), walking folders without
// following links.
Result<FolderTally> count_local_item(std::string const& path);

// Removes the item at `path`: a file or a link by its name, a folder with everything inside it. The
// walk opens each folder relative to its parent and never through a link, so a folder swapped for a
// link while it runs is not followed. Answers what was removed. A failure stops the removal where it
// happened, with the path that failed in its message; what was removed before stays removed.
Result<FolderTally> delete_local_item(std::string const& path);

// Gives the item at `path` the name `new_name` in the same folder, never replacing anything that has
// that name. Answers the new path.
Result<std::string> rename_local_item(std::string const& path, std::string const& new_name);

// Creates the folder `name` inside `folder`; fails when anything has that name already. Answers the
// new folder's path.
Result<std::string> create_local_folder(std::string const& folder, std::string const& name);

} // namespace vellart
