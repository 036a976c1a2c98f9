// A second SFTP channel on a session, spoken directly, for what libssh2 does not offer: it neither
// keeps the extensions a server announces nor sends extension requests it does not know. Opening
// it sends INIT and waits for the server's VERSION; every packet received is bounded. All calls block
// the calling thread within the session's time limit.
#pragma once

#include <platform/result.h>

#include <libssh2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellart {

// Reads the fields of one received packet in order; every read fails once the packet is used up.
class SftpPacketReader
{
public:
    explicit SftpPacketReader(std::vector<char> const& packet)
        : m_rest(packet.data(), packet.size())
    {
    }
    bool at_end() const { return m_rest.empty(); }
    std::optional<std::uint8_t> byte();
    std::optional<std::uint32_t> u32();
    std::optional<std::string_view> string();

private:
    std::string_view m_rest;
};

void put_sftp_u32(std::string& packet, std::uint32_t value);
void put_sftp_string(std::string& packet, std::string_view text);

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

    // Sends one packet (`body` is everything after the length) and receives the next one.
    Result<void> send(std::string const& body) const;
    Result<std::vector<char>> receive() const;

private:
    struct Closer
    {
        void operator()(LIBSSH2_CHANNEL* channel) const;
    };
    RawSftpChannel(LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel)
        : m_session(session)
        , m_channel(channel)
    {
    }

    LIBSSH2_SESSION* m_session;
    std::unique_ptr<LIBSSH2_CHANNEL, Closer> m_channel;
    std::vector<std::string> m_extensions;
};

} // namespace vellart
