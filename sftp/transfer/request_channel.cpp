/*
 * Runs SFTP requests and answers directly over a libssh2 channel. A caller begins a request, fills
 * in its fields and sends it before beginning another, because one writer and one begun ID serve
 * them all. Sending records the ID in m_tags, and receiving looks it up there and erases it, so
 * the map is the exact list of unanswered requests.
 */
#include <sftp/session.h>
#include <sftp/transfer/request_channel.h>

namespace vellart {

namespace {

    // Puts the session's own time limit back however a wait ends.
    class LongerWait
    {
    public:
        LongerWait(LIBSSH2_SESSION* session, std::chrono::milliseconds limit)
            : m_session(session)
            , m_changed(limit != LIBRARY_BLOCKING_TIME_LIMIT)
        {
            // A limit equal to the session's usual one changes nothing, so there is nothing to
            // restore either.
            if (m_changed)
                libssh2_session_set_timeout(m_session, limit.count());
        }
        LongerWait(LongerWait const&) = delete;
        LongerWait& operator=(LongerWait const&) = delete;
        ~LongerWait()
        {
            if (m_changed)
                libssh2_session_set_timeout(m_session, LIBRARY_BLOCKING_TIME_LIMIT.count());
        }

    private:
        LIBSSH2_SESSION* m_session;
        bool m_changed;
    };

} // namespace

std::optional<std::uint32_t> SftpAnswer::status() const
{
    // Other types begin with different fields. An empty DATA answer starts with length 0, which
    // would otherwise read as the status code for success.
    if (type != SftpPacketType::Status)
        return std::nullopt;
    return fields().u32();
}

Result<std::optional<RequestChannel>> RequestChannel::open(LIBSSH2_SESSION* session, std::size_t window)
{
    auto opened = open_sftp_subsystem(session, static_cast<unsigned>(window));
    if (opened == nullptr)
        return std::optional<RequestChannel> {};
    RequestChannel channel(session, std::move(opened));
    TRY(send_all(session, channel.m_channel.get(), write_sftp_init(channel.m_writer), nullptr));
    auto version = TRY(receive_sftp_packet(session, channel.m_channel.get(), nullptr));
    if (!version)
        return std::optional<RequestChannel> {};
    channel.m_version = TRY(read_sftp_version(*version));
    return std::optional<RequestChannel>(std::move(channel));
}

SftpPacketWriter& RequestChannel::begin(SftpPacketType type)
{
    m_begun_id = m_next_id++;
    // After ID 4294967295 the counter wraps to 0 and is moved on to 1, so 0 is not given to a
    // request.
    if (m_next_id == 0)
        m_next_id = 1;
    m_writer.begin(type, m_begun_id);
    return m_writer;
}

Result<std::uint32_t> RequestChannel::send(std::size_t tag)
{
    TRY(send_all(m_session, m_channel.get(), m_writer.finish(), nullptr));
    // Recorded only once the whole packet went out; a failed send leaves no request in flight.
    m_tags.emplace(m_begun_id, tag);
    return m_begun_id;
}

Result<SftpAnswer> RequestChannel::receive(std::chrono::milliseconds limit)
{
    std::optional<std::vector<char>> packet;
    {
        // The inner scope restores the time limit before the answer is examined, also when TRY
        // returns early.
        LongerWait waiting(m_session, limit);
        packet = TRY(receive_sftp_packet(m_session, m_channel.get(), nullptr));
    }
    if (!packet)
        return fail("the server closed the file-transfer channel");
    SftpPacketReader reader(*packet);
    auto type = reader.type();
    auto id = reader.u32();
    if (!type || !id)
        return fail("the server sent an SFTP answer without a request ID");
    auto request = m_tags.find(*id);
    if (request == m_tags.end())
        return fail("the server answered a request that was never sent or was answered already");
    SftpAnswer answer { *id, request->second, *type, std::move(*packet) };
    m_tags.erase(request);
    return answer;
}

} // namespace vellart
