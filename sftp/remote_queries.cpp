/*
 * Answers what exists at a remote path with a single lstat per question. Both public paths share
 * lstat_remote and read its failure the same way: only the status "no such file" means the name is
 * free, and any other failure is passed on as an error. remote_file_size is remote_file_status
 * with everything but the size dropped.
 */
#include <sftp/library_error.h>
#include <sftp/remote_queries.h>

namespace vellart {

namespace {

    // The attributes of the name itself, or the library's failure.
    std::expected<LIBSSH2_SFTP_ATTRIBUTES, LibraryError> lstat_remote(
        SftpChannel channel, std::string const& path)
    {
        LIBSSH2_SFTP_ATTRIBUTES attributes {};
        int code = libssh2_sftp_stat_ex(
            channel.sftp, path.data(), static_cast<unsigned>(path.size()), LIBSSH2_SFTP_LSTAT, &attributes);
        if (code != 0)
            return std::unexpected(sftp_error(channel.session, channel.sftp, code));
        return attributes;
    }

} // namespace

Result<void> remote_preflight(SftpChannel channel, std::string const& path)
{
    auto attributes = lstat_remote(channel, path);
    if (attributes)
        return fail(std::string(REMOTE_DESTINATION_EXISTS));
    // A refused permission or a lost connection does not prove the name is free, so those fall
    // through to the failure below.
    if (attributes.error().is_sftp_status(LIBSSH2_FX_NO_SUCH_FILE))
        return {};
    return fail("remote destination preflight failed: " + attributes.error().rendered());
}

Result<std::optional<std::uint64_t>> remote_file_size(SftpChannel channel, std::string const& path)
{
    auto status = TRY(remote_file_status(channel, path));
    if (!status)
        return std::optional<std::uint64_t> {};
    return std::optional<std::uint64_t>(status->size);
}

Result<std::optional<RemoteFileStatus>> remote_file_status(SftpChannel channel, std::string const& path)
{
    auto attributes = lstat_remote(channel, path);
    if (!attributes) {
        if (attributes.error().is_sftp_status(LIBSSH2_FX_NO_SUCH_FILE))
            return std::optional<RemoteFileStatus> {};
        return fail(attributes.error().to_error());
    }
    // Without the permissions attribute the type is unknown, and the item counts as not regular.
    bool regular = (attributes->flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0
        && (attributes->permissions & LIBSSH2_SFTP_S_IFMT) == LIBSSH2_SFTP_S_IFREG;
    if (!regular)
        return fail("Expected a regular remote file");
    if ((attributes->flags & LIBSSH2_SFTP_ATTR_SIZE) == 0)
        return fail("Server omitted file size");
    // The mask drops the type and the setuid, setgid and sticky bits: mode 0104755 gives 0755.
    RemoteFileStatus status { attributes->filesize, attributes->permissions & 0777U, std::nullopt,
        std::nullopt };
    // One flag covers both times, so they are set together or both stay empty.
    if ((attributes->flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0) {
        status.accessed_seconds = attributes->atime;
        status.modified_seconds = attributes->mtime;
    }
    return std::optional<RemoteFileStatus>(status);
}

} // namespace vellart
