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
// "..". Rows come folders first, then by name with ASCII letters folded to lower case, keeping the
// server's order for equal names. Links are not followed: a link to a folder is a "symlink" row. Names
// that are not valid UTF-8 are shown with U+FFFD; names holding "/" or NUL are left out. Fails with
// "remote list failed: ..." (the server's status, or the bound it broke: 100,000 entries, 300 seconds).
Result<std::vector<FileEntry>> list_remote_folder(
    SftpProfile const& profile, std::string const& path, SessionSource& sessions = own_sessions());

// The listing on a channel that is already open, unsorted (in the server's order). It runs with
// several requests in flight (pipelined_listing.h) on the session's extension channel, which the
// session keeps for its whole life: a lasting connection lends the same session to every listing, and
// opening a channel per listing would cost each of them three round trips and a process on the server
// (OpenSSH starts one per channel). A listing that stops half way closes that channel, so that no
// late answer reaches the next exchange on it. Where the server refuses a second channel (one that
// allows one session at a time) or `channel` has no owner, the folder is read one request at a time
// on `channel` itself, with the same rows, bounds and messages.
Result<std::vector<FileEntry>> read_remote_folder(SftpChannel channel, std::string const& path);
// The listing one READDIR at a time through libssh2 on `channel`'s own SFTP channel.
Result<std::vector<FileEntry>> read_remote_folder_one_at_a_time(SftpChannel channel, std::string const& path);

// Folders first, then names compared with A-Z folded to a-z and every other byte as it is; stable.
void sort_remote_rows(std::vector<FileEntry>& rows);

} // namespace vellart
