// Changing the connected server's side of the Files view: the absolute path of the folder a session
// starts in, counting what a folder holds, deleting an item with everything inside it, renaming an
// item and creating a folder. Each call takes a verified session (the pinned host key checked before
// any credential) from `sessions`: by default one of its own, closed afterwards; in the window, one of
// the connection's lasting sessions. Links are described, counted and removed as links
// (lstat, and the attributes the server lists, which describe the entry itself), never followed. Names
// the server lists are used only when they name one entry of their folder (no "/", no NUL, not "." or
// ".."), so no listed name ever reaches a path outside the folder being walked. All calls block the
// calling thread within the session's time limits.
#pragma once

#include <listing/folder_tally.h>
#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/session.h>
#include <sftp/session_source.h>

#include <string>

namespace vellart {

// The server's absolute path of "." (SFTP realpath), the folder the session starts in.
Result<std::string> remote_home_path(SftpProfile const& profile, SessionSource& sessions = own_sessions());

// What the item at `path` holds (for a file or link, the item itself).
Result<FolderTally> count_remote_item(
    SftpProfile const& profile, std::string const& path, SessionSource& sessions = own_sessions());

// Removes the item at `path`: a file or link by its name, a folder with everything inside it, deepest
// first. Answers what was removed. A failure stops the removal where it happened, with the remote path
// that failed in its message; what was removed before stays removed.
Result<FolderTally> delete_remote_item(
    SftpProfile const& profile, std::string const& path, SessionSource& sessions = own_sessions());

// Gives the item at `path` the name `new_name` in the same folder, never replacing anything of that
// name. Answers the new path.
Result<std::string> rename_remote_item(SftpProfile const& profile, std::string const& path,
    std::string const& new_name, SessionSource& sessions = own_sessions());

// Creates the folder `name` inside `folder`; fails when anything has that name already. Answers the
// new folder's path.
Result<std::string> create_remote_folder(SftpProfile const& profile, std::string const& folder,
    std::string const& name, SessionSource& sessions = own_sessions());

// The same operations on a channel that is already open (for tests and for a caller holding a
// session).
Result<std::string> remote_real_path(SftpChannel channel, std::string const& path);
Result<FolderTally> walk_remote_item(SftpChannel channel, std::string const& path, bool removing);

} // namespace vellart
