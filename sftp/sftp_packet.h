// The SFTP wire format (version 3) as far as this program speaks it itself: the packet types, one
// writer that builds a packet and one reader that takes a received packet apart, and the greeting
// (INIT out, VERSION with its extension list back). Pure byte work with no I/O: every read is
// bounded by the packet it reads, so any bytes a server sends give either fields or nullopt, never
// a read past the end.
#pragma once

#include <platform/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellart {

inline constexpr std::uint32_t SFTP_PROTOCOL_VERSION = 3;
inline constexpr std::string_view SFTP_SUBSYSTEM = "sftp";
// A received packet is at most this long (after its length field): one read request's bytes plus its
// fields, or a VERSION with a few dozen extensions.
inline constexpr std::uint32_t SFTP_MAX_PACKET_SIZE = 256 * 1024;

enum class SftpPacketType : std::uint8_t
{
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Write = 6,
    Lstat = 7,
    Fstat = 8,
    Fsetstat = 10,
    Opendir = 11,
    Readdir = 12,
    Remove = 13,
    Stat = 17,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
    Extended = 200,
    ExtendedReply = 201,
};

// The ATTRS flags that say which fields follow, in this order.
inline constexpr std::uint32_t SFTP_ATTR_SIZE = 0x1;
inline constexpr std::uint32_t SFTP_ATTR_UIDGID = 0x2;
inline constexpr std::uint32_t SFTP_ATTR_PERMISSIONS = 0x4;
inline constexpr std::uint32_t SFTP_ATTR_ACMODTIME = 0x8;
inline constexpr std::uint32_t SFTP_ATTR_EXTENDED = 0x80000000;

// The file types of the permissions field (S_IFMT and the two this program tells apart).
inline constexpr std::uint32_t SFTP_FILE_TYPE_MASK = 0170000;
inline constexpr std::uint32_t SFTP_FILE_TYPE_LINK = 0120000;
inline constexpr std::uint32_t SFTP_FILE_TYPE_DIRECTORY = 0040000;

// Builds one packet at a time in a buffer that is reused: `begin` starts it, the field calls append
// in order, and `finish` fills in the leading length and returns the whole packet, ready to send.
class SftpPacketWriter
{
public:
    void begin(SftpPacketType type);
    // A request: its type and ID.
    void begin(SftpPacketType type, std::uint32_t id);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    void string(std::string_view text);
    // Valid until the next `begin`.
    std::string_view finish();

private:
    std::string m_packet;
};

// Reads the fields of one received packet (everything after its length) in order; a read that the
// rest of the packet cannot satisfy gives nullopt and consumes nothing.
class SftpPacketReader
{
public:
    explicit SftpPacketReader(std::span<char const> packet)
        : m_rest(packet.data(), packet.size())
    {
    }
    bool at_end() const { return m_rest.empty(); }
    // The leading type byte; a value this program does not know is kept as it is.
    std::optional<SftpPacketType> type();
    std::optional<std::uint8_t> byte();
    std::optional<std::uint32_t> u32();
    std::optional<std::uint64_t> u64();
    std::optional<std::string_view> string();

private:
    std::string_view m_rest;
};

// The fields of an ATTRS structure that this program uses; absent where the server left them out.
struct SftpAttributes
{
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> modified; // seconds since 1970
};

// Reads one ATTRS structure at the reader's position, its extended pairs included (skipped); nullopt
// when a field runs past the end of the packet.
std::optional<SftpAttributes> read_sftp_attributes(SftpPacketReader& reader);

// The first packet a client sends.
std::string_view write_sftp_init(SftpPacketWriter& writer);

// What the server's VERSION packet announced.
struct SftpVersion
{
    std::uint32_t version { 0 };
    std::vector<std::string> extensions; // names, in the order announced

    bool offers(std::string_view extension) const;
};

// Reads a VERSION packet (everything after its length). Fails with "the server answered the SFTP
// greeting with something else" for another packet, and "the server's SFTP extension list is
// malformed" when a name or its data runs past the end.
Result<SftpVersion> read_sftp_version(std::span<char const> packet);

} // namespace vellart
