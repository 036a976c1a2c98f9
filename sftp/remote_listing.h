// One folder of the SFTP server, in the row format of local listings.
#pragma once

#include <listing/file_entry.h>
#include <platform/result.h>
#include <sftp/profile.h>
#include <sftp/session.h>
#include <sftp/session_source.h>

#include <string>
#include <vector>

namespace vellart {

// Takes a session from `sessions` (by default one of its own, closed afterwards), reads every entry of
// `path` (used exactly as given; "." is the folder the server starts the session in) except "." and
// "..". Rows come
// folders first, then by name with ASCII letters folded to lower case, keeping the server's order for
// equal names. Links are not followed: a link to a folder is a "symlink" row. Names that are not valid
// UTF-8 are shown with U+FFFD.
Result<std::vector<FileEntry>> list_remote_folder(
    SftpProfile const& profile, std::string const& path, SessionSource& sessions = own_sessions());

// The listing on a channel that is already open, unsorted (in the server's order).
Result<std::vector<FileEntry>> read_remote_folder(SftpChannel channel, std::string const& path);

// Folders first, then names compared with A-Z folded to a-z and every other byte as it is; stable.
void sort_remote_rows(std::vector<FileEntry>& rows);

} // namespace vellart
