// A remote file opened through libssh2 on the transfer's SFTP channel, shared by the two remote file
// paths (remote_buffered_files.h, remote_pipelined_files.h) and remote_files.cpp; internal to
// sftp/transfer/. All calls block the calling worker thread within the session's time limits.
#pragma once

#include <sftp/library_error.h>
#include <sftp/session.h>
#include <sftp/transfer/streams.h>

#include <libssh2_sftp.h>

#include <string>
#include <utility>

namespace vellart {

// One open remote file; closed when dropped.
class RemoteHandle
{
public:
    RemoteHandle(SftpChannel channel, LIBSSH2_SFTP_HANDLE* handle)
        : m_channel(channel)
        , m_handle(handle)
    {
    }
    RemoteHandle(RemoteHandle const&) = delete;
    RemoteHandle& operator=(RemoteHandle const&) = delete;
    ~RemoteHandle()
    {
        if (m_handle != nullptr)
            libssh2_sftp_close_handle(m_handle);
    }

    SftpChannel channel() const { return m_channel; }
    LIBSSH2_SFTP_HANDLE* get() const { return m_handle; }
    LIBSSH2_SFTP_HANDLE* release() { return std::exchange(m_handle, nullptr); }

    Result<void> close()
    {
        int code = libssh2_sftp_close_handle(std::exchange(m_handle, nullptr));
        if (code != 0)
            return fail(sftp_error(m_channel.session, m_channel.sftp, code).to_error());
        return {};
    }

    Error error(int code) const { return sftp_error(m_channel.session, m_channel.sftp, code).to_error(); }

private:
    SftpChannel m_channel;
    LIBSSH2_SFTP_HANDLE* m_handle;
};

// Opens `path` with SFTP open `flags` and, for a created file, `mode`.
Result<LIBSSH2_SFTP_HANDLE*> open_remote_handle(
    SftpChannel channel, std::string const& path, unsigned long flags, unsigned long mode);

// Gives the file the permissions and times of `source` (those it has), as the published file keeps
// them.
Result<void> set_remote_attributes(RemoteHandle const& handle, SourceAttributes const& source);

// Asks the server to flush the file to its storage ("fsync@openssh.com"), allowing it far longer than
// any other answer. RemoteFsync::No from a server without the extension.
Result<RemoteFsync> flush_remote(RemoteHandle const& handle);

} // namespace vellart
