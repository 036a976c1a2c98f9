// The rows of one remote folder, built as its entries arrive, whichever way the folder is read
// (libssh2's one request at a time, or several requests in flight on a raw channel): the bounds on what
// a server may send and the rules for the names it sends. Only the remote listing uses it.
#pragma once

#include <listing/file_entry.h>
#include <platform/result.h>
#include <sftp/sftp_packet.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellart {

// Longer than any name a file system allows, so that no real entry is ever refused.
inline constexpr std::size_t REMOTE_NAME_MAX_LENGTH = 65535;

class RemoteFolderRows
{
public:
    // Rows of the folder at `path`; the time limit starts now.
    explicit RemoteFolderRows(std::string const& path);

    // One directory entry as the server sent it. "." and "..", and names that are not one plain entry
    // (holding "/" or NUL), are counted and left out; other names are made valid UTF-8 (U+FFFD). Fails
    // with "remote list failed: ..." once the server has sent more entries than any real folder holds,
    // or a name longer than REMOTE_NAME_MAX_LENGTH.
    Result<void> add(std::string_view raw_name, SftpAttributes const& attributes);
    // Fails with "remote list failed: ..." once the listing has taken longer than its time limit.
    Result<void> check_time() const;

    // The rows in the order the server sent them.
    std::vector<FileEntry> take() && { return std::move(m_rows); }

private:
    std::string m_prefix;
    std::vector<FileEntry> m_rows;
    std::size_t m_entries { 0 };
    std::chrono::steady_clock::time_point m_deadline;
};

// The message of a name longer than REMOTE_NAME_MAX_LENGTH.
Error remote_name_too_long();

} // namespace vellart
