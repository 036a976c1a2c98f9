// An SFTP channel of its own on a verified session, spoken directly (sftp_packet.h), on which many
// requests may be in flight at once: each request gets a fresh ID and a tag the caller chooses, and
// each answer is matched to its request by that ID, in whatever order the server sends them. Internal
// to sftp/transfer/ (the batch's concurrent uploads).
//
// Every answer is bounded: a packet is at most SFTP_MAX_PACKET_SIZE bytes (sftp_channel_io.h), and an
// answer to an ID that is not in flight (one never sent, or one answered already) ends the channel
// with an error rather than being kept. The channel's receive window is chosen by the caller, so that
// the answers to everything it keeps in flight fit in it and the server never waits for the client to
// read before it can take further requests.
//
// All calls block the calling worker thread within the session's time limit (or the longer one given
// to `receive`); the session is in blocking mode. Used by one thread at a time, like its session.
#pragma once

#include <platform/result.h>
#include <sftp/sftp_channel_io.h>
#include <sftp/sftp_packet.h>

#include <libssh2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellart {

// One answer: the request's tag, the packet type, and the fields after the request ID.
struct SftpAnswer
{
    std::uint32_t id { 0 };
    std::size_t tag { 0 };
    SftpPacketType type { 0 };
    std::vector<char> packet; // everything after the packet length

    SftpPacketReader fields() const { return SftpPacketReader(std::span(packet).subspan(5)); }
    // The status code of a STATUS answer; nullopt for any other answer or a STATUS without one.
    std::optional<std::uint32_t> status() const;
};

class RequestChannel
{
public:
    // The channel after the greeting, or nullopt when the server refused a channel or the SFTP
    // subsystem, or closed the channel instead of answering INIT.
    static Result<std::optional<RequestChannel>> open(LIBSSH2_SESSION* session, std::size_t window);

    bool offers(std::string_view extension) const { return m_version.offers(extension); }

    // Starts a request of `type`; its ID is written. The fields follow through the writer, and `send`
    // sends it.
    SftpPacketWriter& begin(SftpPacketType type);
    // Sends the request begun last; its answer will carry `tag`. Its ID.
    Result<std::uint32_t> send(std::size_t tag);

    // The next answer to any request in flight, waiting at most `limit` for it.
    Result<SftpAnswer> receive(std::chrono::milliseconds limit);

    std::size_t in_flight() const { return m_tags.size(); }

private:
    RequestChannel(LIBSSH2_SESSION* session, OwnedChannel channel)
        : m_session(session)
        , m_channel(std::move(channel))
    {
    }

    LIBSSH2_SESSION* m_session;
    OwnedChannel m_channel;
    SftpVersion m_version;
    SftpPacketWriter m_writer;
    std::uint32_t m_next_id { 1 };
    std::uint32_t m_begun_id { 0 };
    std::unordered_map<std::uint32_t, std::size_t> m_tags; // the requests in flight, by ID
};

} // namespace vellart
