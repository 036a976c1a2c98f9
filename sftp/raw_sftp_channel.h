// A second SFTP channel on a session, spoken directly (sftp_packet.h), for what libssh2 does not
// offer: it neither keeps the extensions a server announces nor sends extension requests it does not
// know. Opening it sends INIT and waits for the server's VERSION; every packet received is bounded.
// All calls block the calling thread within the session's time limit; the session is in blocking mode.
#pragma once

#include <platform/result.h>
#include <sftp/sftp_channel_io.h>
#include <sftp/sftp_packet.h>

#include <libssh2.h>

#include <optional>
#include <string_view>
#include <vector>

namespace vellart {

class RawSftpChannel
{
public:
    // The channel after the greeting, or nullopt when the server refused a channel or the SFTP
    // subsystem, or closed the channel instead of answering INIT.
    static Result<std::optional<RawSftpChannel>> open(LIBSSH2_SESSION* session);

    RawSftpChannel(RawSftpChannel&&) noexcept = default;
    RawSftpChannel& operator=(RawSftpChannel&&) noexcept = default;
    RawSftpChannel(RawSftpChannel const&) = delete;
    RawSftpChannel& operator=(RawSftpChannel const&) = delete;
    ~RawSftpChannel() = default;

    // Whether the server's VERSION announced `extension`.
    bool offers(std::string_view extension) const;

    // Sends one whole packet (SftpPacketWriter::finish) and receives the next one (after its length).
    Result<void> send(std::string_view packet) const;
    Result<std::vector<char>> receive() const;

private:
    RawSftpChannel(LIBSSH2_SESSION* session, OwnedChannel channel)
        : m_session(session)
        , m_channel(std::move(channel))
    {
    }

    LIBSSH2_SESSION* m_session;
    OwnedChannel m_channel;
    SftpVersion m_version;
};

} // namespace vellart
