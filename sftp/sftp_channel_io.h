// The SFTP subsystem on a channel of its own, for the code that speaks SFTP itself (the raw channel
// and the transfer pipeline): the channel's owner, which closes and frees it, and the calls that move
// whole packets over it. All calls block the calling thread; in a session put into non-blocking mode
// by a SessionWait, the waits sleep on its socket within the session's time limit.
#pragma once

#include <platform/result.h>
#include <sftp/session_wait.h>

#include <libssh2.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vellart {

// Closing and freeing a channel also drops every answer libssh2 still holds for it.
struct ChannelCloser
{
    void operator()(LIBSSH2_CHANNEL* channel) const;
};
using OwnedChannel = std::unique_ptr<LIBSSH2_CHANNEL, ChannelCloser>;

// Opens a session channel whose receive window is `window` bytes and starts the SFTP subsystem on it,
// in a blocking session; what the server writes to the channel's error stream is dropped. nullptr when
// the server refuses the channel or the subsystem.
OwnedChannel open_sftp_subsystem(LIBSSH2_SESSION* session, unsigned window = LIBSSH2_CHANNEL_WINDOW_DEFAULT);

// Sends every byte of `bytes`. `waiting` is the SessionWait of a non-blocking session, or nullptr in
// a blocking one; libssh2 resumes a half-sent packet when the same bytes are offered again.
Result<void> send_all(
    LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, std::string_view bytes, SessionWait* waiting);

// Fills `into` completely; false when the server ended the channel first.
Result<bool> receive_exactly(
    LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, std::span<char> into, SessionWait* waiting);

// One whole packet (everything after its length), at most SFTP_MAX_PACKET_SIZE bytes; nullopt when the
// server ended the channel first. Fails with "the server sent an SFTP packet of an impossible size"
// for an empty or longer one.
Result<std::optional<std::vector<char>>> receive_sftp_packet(
    LIBSSH2_SESSION* session, LIBSSH2_CHANNEL* channel, SessionWait* waiting);

} // namespace vellart
