// Byte-built archives for the cases no tool will make: every field written by hand, little-endian as
// the ZIP format has it, 512-byte blocks for TAR.
#pragma once

// Tests spell only the fields a case changes; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellart::testing {

inline void put_le(std::string& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint32_t crc_of(std::string const& bytes)
{
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<Bytef const*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// How deflated bytes are framed: bare, as a ZIP entry stores them, or as one complete gzip member.
enum class Framing
{
    Raw,
    Gzip
};

// `data` deflated to its end at zlib's fastest level: the tests care what the bytes decode to, never how
// small they are.
inline std::string deflated(std::string const& data, Framing framing)
{
    z_stream stream {};
    if (deflateInit2(&stream, 1, Z_DEFLATED, framing == Framing::Raw ? -MAX_WBITS : MAX_WBITS + 16, 8,
            Z_DEFAULT_STRATEGY)
        != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    auto finished = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (finished != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

inline std::string raw_deflate(std::string const& data)
{
    return deflated(data, Framing::Raw);
}

inline std::string gzip(std::string const& data)
{
    return deflated(data, Framing::Gzip);
}

struct ZipMember
{
    std::string name;
    std::string data; // stored as given (already compressed when `method` says so)
    std::uint16_t method { 0 };
    std::uint16_t flags { 0 };
    std::uint8_t host { 3 };
    std::uint32_t external { 0 };
    std::uint64_t uncompressed_size { UINT64_MAX }; // UINT64_MAX: data.size()
    std::uint32_t crc { 0 }; // 0: computed over `data`
    std::string extra;
    std::optional<std::string> local_name; // the local header's name, when it differs from `name`
};

struct ZipLayout
{
    std::string comment;
    int comment_length_delta { 0 }; // added to the recorded comment length
    std::string after_comment; // bytes after the comment
    std::string prefix; // bytes before the first local header, offsets not adjusted
    std::int64_t entries_delta { 0 }; // added to the announced entry count
};

inline std::string build_zip(std::vector<ZipMember> const& members, ZipLayout const& layout = {})
{
    std::string out = layout.prefix;
    std::string directory;
    for (auto const& member : members) {
        auto offset = out.size() - layout.prefix.size();
        auto size = member.uncompressed_size == UINT64_MAX ? member.data.size() : member.uncompressed_size;
        auto crc = member.crc != 0 ? member.crc : crc_of(member.data);
        out += "PK\x03\x04";
        put_le(out, 20, 2);
        put_le(out, member.flags, 2);
        put_le(out, member.method, 2);
        put_le(out, 0, 4);
        put_le(out, crc, 4);
        put_le(out, member.data.size(), 4);
        put_le(out, size, 4);
        auto const& local_name = member.local_name.value_or(member.name);
        put_le(out, local_name.size(), 2);
        put_le(out, 0, 2);
        out += local_name + member.data;

        directory += "PK\x01\x02";
        put_le(directory, static_cast<std::uint64_t>(member.host) << 8 | 20, 2);
        put_le(directory, 20, 2);
        put_le(directory, member.flags, 2);
        put_le(directory, member.method, 2);
        put_le(directory, 0, 4);
        put_le(directory, crc, 4);
        put_le(directory, member.data.size(), 4);
        put_le(directory, size, 4);
        put_le(directory, member.name.size(), 2);
        put_le(directory, member.extra.size(), 2);
        put_le(directory, 0, 2);
        put_le(directory, 0, 2);
        put_le(directory, 0, 2);
        put_le(directory, member.external, 4);
        put_le(directory, offset, 4);
        directory += member.name + member.extra;
    }
    auto directory_offset = out.size() - layout.prefix.size();
    out += directory;
    out += "PK\x05\x06";
    put_le(out, 0, 4);
    put_le(
        out, static_cast<std::uint64_t>(static_cast<std::int64_t>(members.size()) + layout.entries_delta), 2);
    put_le(
        out, static_cast<std::uint64_t>(static_cast<std::int64_t>(members.size()) + layout.entries_delta), 2);
    put_le(out, directory.size(), 4);
    put_le(out, directory_offset, 4);
    put_le(out,
        static_cast<std::uint64_t>(static_cast<int>(layout.comment.size()) + layout.comment_length_delta), 2);
    out += layout.comment + layout.after_comment;
    return out;
}

// Just an end record (with an optional ZIP64 locator before it) behind `body`.
inline std::string end_records(std::string body, std::uint64_t entries, std::uint32_t directory_size,
    std::uint32_t directory_offset, std::optional<std::uint64_t> locator_target = std::nullopt)
{
    if (locator_target) {
        body += "PK\x06\x07";
        put_le(body, 0, 4);
        put_le(body, *locator_target, 8);
        put_le(body, 1, 4);
    }
    body += "PK\x05\x06";
    put_le(body, 0, 4);
    put_le(body, entries, 2);
    put_le(body, entries, 2);
    put_le(body, directory_size, 4);
    put_le(body, directory_offset, 4);
    put_le(body, 0, 2);
    return body;
}

inline std::string zip64_end_record(
    std::uint64_t entries, std::uint64_t directory_size, std::uint64_t directory_offset)
{
    std::string record = "PK\x06\x06";
    put_le(record, 44, 8);
    put_le(record, 45, 2);
    put_le(record, 45, 2);
    put_le(record, 0, 4);
    put_le(record, 0, 4);
    put_le(record, entries, 8);
    put_le(record, entries, 8);
    put_le(record, directory_size, 8);
    put_le(record, directory_offset, 8);
    return record;
}

// One 512-byte TAR header with a correct checksum (unless `checksum_delta` spoils it).
inline std::string tar_header(std::string const& name, char type, std::uint64_t size,
    std::string const& prefix = "", bool ustar = true, int checksum_delta = 0)
{
    std::string block(512, '\0');
    block.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
    block.replace(100, 7, "0000644");
    block.replace(108, 7, "0001750");
    block.replace(116, 7, "0001750");
    char size_field[13];
    std::snprintf(size_field, sizeof size_field, "%011llo", static_cast<unsigned long long>(size));
    block.replace(124, 11, size_field);
    block.replace(136, 11, "14500000000");
    block[156] = type;
    if (ustar) {
        block.replace(257, 8,
            std::string("ustar\0"
                        "00",
                8));
        block.replace(345, std::min<std::size_t>(prefix.size(), 155), prefix.substr(0, 155));
    }
    block.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : block)
        sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum + checksum_delta);
    block.replace(148, 7, std::string(checksum, 6) + '\0');
    return block;
}

// `header` with `bytes` written at `offset` and its checksum made right again (written the usual way,
// six digits, a NUL and a space).
inline std::string tar_with_field(std::string header, std::size_t offset, std::string const& bytes)
{
    header.replace(offset, bytes.size(), bytes);
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    header.replace(148, 7, std::string(checksum, 6) + '\0');
    return header;
}

inline std::string tar_data(std::string const& data)
{
    return data + std::string((512 - data.size() % 512) % 512, '\0');
}

// One pax record, "<length> <key>=<value>\n", its length counting itself.
inline std::string pax_record(std::string const& key, std::string const& value)
{
    auto body = " " + key + "=" + value + "\n";
    auto length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return std::to_string(length) + body;
}

// A pax extended header ('x') with its records, ready to go before the entry it describes.
inline std::string pax_header(std::string const& records)
{
    return tar_header("PaxHeaders/x", 'x', records.size()) + tar_data(records);
}

inline std::string tar_end()
{
    return std::string(1024, '\0');
}

} // namespace vellart::testing
