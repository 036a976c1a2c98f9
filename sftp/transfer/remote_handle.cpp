#include <sftp/transfer/remote_handle.h>

#include <algorithm>
#include <chrono>

namespace vellart {

namespace {

    // The server answers a flush only once its disk holds everything staged: up to the whole file, which
    // on a slow disk (a USB stick, a busy NAS) takes far longer than the 20 s any other answer may take.
    // Ten minutes covers several gigabytes at a few megabytes per second and still gives up on a
    // server that never answers.
    constexpr std::chrono::milliseconds REMOTE_FLUSH_TIME_LIMIT { 10 * 60 * 1000 };

} // namespace

Result<LIBSSH2_SFTP_HANDLE*> open_remote_handle(
    SftpChannel channel, std::string const& path, unsigned long flags, unsigned long mode)
{
    auto* handle = libssh2_sftp_open_ex(channel.sftp, path.data(), static_cast<unsigned>(path.size()), flags,
        static_cast<long>(mode), LIBSSH2_SFTP_OPENFILE);
    if (handle == nullptr)
        return fail(last_sftp_error(channel.session, channel.sftp).to_error());
    return handle;
}

Result<void> set_remote_attributes(RemoteHandle const& handle, SourceAttributes const& source)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes {};
    if (source.permissions) {
        attributes.flags |= LIBSSH2_SFTP_ATTR_PERMISSIONS;
        attributes.permissions = *source.permissions & 0777U;
    }
    if (source.modified_seconds) {
        attributes.flags |= LIBSSH2_SFTP_ATTR_ACMODTIME;
        // SFTP version 3 carries times as unsigned 32-bit seconds.
        auto clamp = [](std::int64_t seconds) {
            return static_cast<unsigned long>(std::clamp<std::int64_t>(seconds, 0, 0xFFFFFFFFLL));
        };
        attributes.mtime = clamp(*source.modified_seconds);
        attributes.atime = clamp(source.accessed_seconds.value_or(*source.modified_seconds));
    }
    if (attributes.flags == 0)
        return {};
    if (int code = libssh2_sftp_fsetstat(handle.get(), &attributes); code != 0) {
        auto error = sftp_error(handle.channel().session, handle.channel().sftp, code);
        // A server that lets no client set attributes (Net::SFTP::SftpServer refuses every SETSTAT)
        // keeps the file as it created it, as it does for any SFTP client's upload.
        if (error.is_sftp_status(LIBSSH2_FX_PERMISSION_DENIED)
            || error.is_sftp_status(LIBSSH2_FX_OP_UNSUPPORTED))
            return {};
        return fail("Could not give the remote file its permissions and time: " + error.rendered());
    }
    return {};
}

Result<RemoteFsync> flush_remote(RemoteHandle const& handle)
{
    auto* session = handle.channel().session;
    libssh2_session_set_timeout(session, REMOTE_FLUSH_TIME_LIMIT.count());
    int code = libssh2_sftp_fsync(handle.get());
    libssh2_session_set_timeout(session, LIBRARY_BLOCKING_TIME_LIMIT.count());
    if (code == 0)
        return RemoteFsync::Yes;
    auto error = sftp_error(handle.channel().session, handle.channel().sftp, code);
    if (error.is_sftp_status(LIBSSH2_FX_OP_UNSUPPORTED))
        return RemoteFsync::No;
    return fail("remote fsync failed: " + error.rendered());
}

} // namespace vellart
