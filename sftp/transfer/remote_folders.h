// Remote folders a transfer needs on the server: a folder to upload into, with its missing ancestors,
// created the way `mkdir -p` creates them. An existing folder is used as it is (merged into), never
// replaced; a name held by anything else is refused. Used by one thread at a time, like its session.
#pragma once

#include <platform/result.h>
#include <sftp/session.h>

#include <set>
#include <string>

namespace vellart {

class RemoteFolderMaker
{
public:
    // Makes sure the folder `path` exists: each missing folder from the first missing ancestor down is
    // created (mode 0777, which the server narrows by its umask). "", "." and "/" need nothing.
    // A folder found or made once is not asked about again. Fails with "Could not create the remote
    // folder <path>: " + the library's text, or "The remote name <path> is taken by something that is
    // not a folder".
    Result<void> make(SftpChannel channel, std::string const& path);

    // The session changed (a new connection): what was known may no longer hold.
    void forget() { m_known.clear(); }

private:
    std::set<std::string> m_known;
};

// The folder part of a remote path: everything before its last "/" ("/" for "/x"), or "" when it has
// no "/".
std::string remote_parent_folder(std::string const& path);

} // namespace vellart
