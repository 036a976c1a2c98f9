// The two questions a transfer asks the server about one remote path. Both describe the name itself
// (lstat): a link is never followed.
#pragma once

#include <platform/result.h>
#include <sftp/session.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellart {

inline constexpr std::string_view REMOTE_DESTINATION_EXISTS
    = "remote destination exists; choose overwrite explicitly";

// Succeeds when nothing at all exists at `path`. Anything there (file, folder, link, even a dangling
// one) fails with REMOTE_DESTINATION_EXISTS.
Result<void> remote_preflight(SftpChannel channel, std::string const& path);

// A regular remote file as its lstat describes it: the size, and the permission bits (mode & 0777) and
// times where the server sent them.
struct RemoteFileStatus
{
    std::uint64_t size;
    std::optional<unsigned> permissions;
    std::optional<std::int64_t> accessed_seconds;
    std::optional<std::int64_t> modified_seconds;
};

// As `remote_file_size`, with the permissions and times.
Result<std::optional<RemoteFileStatus>> remote_file_status(SftpChannel channel, std::string const& path);

// Nothing exists at `path`: nullopt. A regular file: its size. Anything else fails with "Expected a
// regular remote file"; a regular file without a size attribute with "Server omitted file size".
Result<std::optional<std::uint64_t>> remote_file_size(SftpChannel channel, std::string const& path);

} // namespace vellart
