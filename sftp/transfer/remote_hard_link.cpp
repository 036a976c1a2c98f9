#include <sftp/library_error.h>
#include <sftp/transfer/remote_hard_link.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vellart {

namespace {

    constexpr std::string_view EXTENSION = "hardlink@openssh.com";
    constexpr std::string_view SUBSYSTEM = "sftp";
    constexpr std::uint32_t PROTOCOL_VERSION = 3;
    constexpr std::uint32_t REQUEST_ID = 1;
    constexpr unsigned char FXP_INIT = 1;
    constexpr unsigned char FXP_VERSION = 2;
    constexpr unsigned char FXP_STATUS = 101;
    constexpr unsigned char FXP_EXTENDED = 200;
    // A VERSION packet lists a few dozen short extensions; a STATUS carries one message.
    constexpr std::uint32_t MAX_ANSWER_SIZE = 256 * 1024;

    class Channel
    {
    public:
        explicit Channel(LIBSSH2_CHANNEL* channel)
            : m_channel(channel)
        {
        }
        Channel(Channel const&) = delete;
        Channel& operator=(Channel const&) = delete;
        ~Channel()
        {
            libssh2_channel_close(m_channel);
            libssh2_channel_free(m_channel);
        }
        LIBSSH2_CHANNEL* get() const { return m_channel; }

    private:
        LIBSSH2_CHANNEL* m_channel;
    };

    void put_u32(std::string& packet, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            packet.push_back(static_cast<char>((value >> shift) & 0xFF));
    }

    void put_string(std::string& packet, std::string_view text)
    {
        put_u32(packet, static_cast<std::uint32_t>(text.size()));
        packet.append(text);
    }

    // Reads the fields of one received packet in order; every read fails once the packet is used up.
    class PacketReader
    {
    public:
        explicit PacketReader(std::vector<char> const& packet)
            : m_rest(packet.data(), packet.size())
        {
        }
        bool at_end() const { return m_rest.empty(); }

        std::optional<std::uint8_t> byte()
        {
            if (m_rest.empty())
                return std::nullopt;
            auto value = static_cast<std::uint8_t>(m_rest.front());
            m_rest.remove_prefix(1);
            return value;
        }

        std::optional<std::uint32_t> u32()
        {
            if (m_rest.size() < 4)
                return std::nullopt;
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = (value << 8) | static_cast<std::uint8_t>(m_rest[static_cast<std::size_t>(i)]);
            m_rest.remove_prefix(4);
            return value;
        }

        std::optional<std::string_view> string()
        {
            auto length = u32();
            if (!length || *length > m_rest.size())
                return std::nullopt;
            auto text = m_rest.substr(0, *length);
            m_rest.remove_prefix(*length);
            return text;
        }

    private:
        std::string_view m_rest;
    };

    Result<void> send_packet(LIBSSH2_SESSION* session, Channel const& channel, std::string const& body)
    {
        std::string packet;
        put_string(packet, body);
        for (std::string_view rest = packet; !rest.empty();) {
            auto written = libssh2_channel_write(channel.get(), rest.data(), rest.size());
            if (written < 0)
                return fail(session_error(session, static_cast<int>(written)).to_error());
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    Result<void> receive_exactly(
        LIBSSH2_SESSION* session, Channel const& channel, char* into, std::size_t size)
    {
        while (size > 0) {
            auto count = libssh2_channel_read(channel.get(), into, size);
            if (count < 0)
                return fail(session_error(session, static_cast<int>(count)).to_error());
            if (count == 0 && libssh2_channel_eof(channel.get()) != 0)
                return fail("the server closed the file-transfer channel");
            into += count;
            size -= static_cast<std::size_t>(count);
        }
        return {};
    }

    Result<std::vector<char>> receive_packet(LIBSSH2_SESSION* session, Channel const& channel)
    {
        std::vector<char> length_bytes(4, '\0');
        TRY(receive_exactly(session, channel, length_bytes.data(), length_bytes.size()));
        auto length = PacketReader(length_bytes).u32().value_or(0);
        if (length == 0 || length > MAX_ANSWER_SIZE)
            return fail("the server sent an SFTP packet of an impossible size");
        std::vector<char> packet(length, '\0');
        TRY(receive_exactly(session, channel, packet.data(), packet.size()));
        return packet;
    }

    // Whether the VERSION packet announces the extension.
    Result<bool> announces_extension(std::vector<char> const& packet)
    {
        PacketReader reader(packet);
        if (reader.byte() != FXP_VERSION || !reader.u32())
            return fail("the server answered the SFTP greeting with something else");
        while (!reader.at_end()) {
            auto name = reader.string();
            auto data = reader.string();
            if (!name || !data)
                return fail("the server's SFTP extension list is malformed");
            if (*name == EXTENSION)
                return true;
        }
        return false;
    }

} // namespace

Result<HardLinkOutcome> remote_hard_link(
    LIBSSH2_SESSION* session, std::string const& existing, std::string const& link_path)
{
    auto* opened = libssh2_channel_open_session(session);
    if (opened == nullptr)
        return HardLinkOutcome::NotOffered; // e.g. a server that allows one session at a time
    Channel channel(opened);
    if (libssh2_channel_subsystem(channel.get(), SUBSYSTEM.data()) != 0)
        return HardLinkOutcome::NotOffered;

    std::string init;
    init.push_back(static_cast<char>(FXP_INIT));
    put_u32(init, PROTOCOL_VERSION);
    TRY(send_packet(session, channel, init));
    auto version = TRY(receive_packet(session, channel));
    if (!TRY(announces_extension(version)))
        return HardLinkOutcome::NotOffered;

    std::string request;
    request.push_back(static_cast<char>(FXP_EXTENDED));
    put_u32(request, REQUEST_ID);
    put_string(request, EXTENSION);
    put_string(request, existing);
    put_string(request, link_path);
    TRY(send_packet(session, channel, request));

    auto answer = TRY(receive_packet(session, channel));
    PacketReader reader(answer);
    auto type = reader.byte();
    auto id = reader.u32();
    auto status = reader.u32();
    if (type != FXP_STATUS || id != REQUEST_ID || !status)
        return fail("the server answered the hard link request with something else");
    if (*status != LIBSSH2_FX_OK)
        return fail(LibraryError {
            LibraryError::Kind::Sftp, static_cast<long>(*status), std::string(sftp_status_message(*status)) }
                .to_error());
    return HardLinkOutcome::Linked;
}

} // namespace vellart
