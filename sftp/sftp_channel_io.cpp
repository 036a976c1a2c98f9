#include <sftp/library_error.h>
#include <sftp/sftp_channel_io.h>
#include <sftp/sftp_packet.h>

#include <array>

namespace vellart {

void ChannelCloser::operator()(LIBSSH2_CHANNEL* channel) const
{
    libssh2_channel_close(channel);
    libssh2_channel_free(channel);
}

OwnedChannel open_sftp_subsystem(LIBSSH2_SESSION* session, unsigned window)
{
    constexpr std::string_view CHANNEL_TYPE = "session";
    constexpr std::string_view REQUEST = "subsystem";
    OwnedChannel channel(libssh2_channel_open_ex(session, CHANNEL_TYPE.data(),
        static_cast<unsigned>(CHANNEL_TYPE.size()), window, LIBSSH2_CHANNEL_PACKET_DEFAULT, nullptr, 0));
    if (channel == nullptr)
        return nullptr;
    // What a server writes to the channel's error stream (a login script's text, say) is never read:
    // kept, it would take the receive window until no answer fits. Ignored, libssh2 frees it and gives
    // its bytes back to the window as they arrive. Set before the subsystem starts, so that none of it
    // arrives before.
    if (libssh2_channel_handle_extended_data2(channel.get(), LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE) != 0)
        return nullptr;
    if (libssh2_channel_process_startup(channel.get(), REQUEST.data(), static_cast<unsigned>(REQUEST.size()),
            SFTP_SUBSYSTEM.data(), static_cast<unsigned>(SFTP_SUBSYSTEM.size()))
        != 0)
        return nullptr;
    return channel;
}

Result<void> send_all(
    LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, std::string_view bytes, SessionWait* waiting)
{
    while (!bytes.empty()) {
        auto written = libssh2_channel_write(channel, bytes.data(), bytes.size());
        if (waiting != nullptr && (written == LIBSSH2_ERROR_EAGAIN || written == 0)) {
            // The channel's window is closed, or the socket takes no more.
            TRY(waiting->wait());
            continue;
        }
        if (written < 0)
            return fail(session_error(session, static_cast<int>(written)).to_error());
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (waiting != nullptr)
            waiting->progressed();
    }
    return {};
}

Result<bool> receive_exactly(
    LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, std::span<char> into, SessionWait* waiting)
{
    while (!into.empty()) {
        auto count = libssh2_channel_read(channel, into.data(), into.size());
        if (waiting != nullptr
            && (count == LIBSSH2_ERROR_EAGAIN || (count == 0 && libssh2_channel_eof(channel) == 0))) {
            TRY(waiting->wait());
            continue;
        }
        if (count < 0)
            return fail(session_error(session, static_cast<int>(count)).to_error());
        if (count == 0 && libssh2_channel_eof(channel) != 0)
            return false;
        into = into.subspan(static_cast<std::size_t>(count));
        if (waiting != nullptr)
            waiting->progressed();
    }
    return true;
}

Result<std::optional<std::vector<char>>> receive_sftp_packet(
    LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, SessionWait* waiting)
{
    std::array<char, 4> length_bytes {};
    if (!TRY(receive_exactly(session, channel, length_bytes, waiting)))
        return std::nullopt;
    auto length = SftpPacketReader(length_bytes).u32().value_or(0);
    if (length == 0 || length > SFTP_MAX_PACKET_SIZE)
        return fail("the server sent an SFTP packet of an impossible size");
    std::vector<char> packet(length, '\0');
    if (!TRY(receive_exactly(session, channel, packet, waiting)))
        return std::nullopt;
    return packet;
}

} // namespace vellart
