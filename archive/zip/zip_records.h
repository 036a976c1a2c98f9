// The ZIP vocabulary this program reads and writes, written once for the reader and the writer: the
// values of the fields that name something (compression method, host system, flags, versions), and
// the fixed part of every record (its signature, its size and where each field sits) with the
// encoders a record is written with. All numbers are little-endian.
#pragma once

#include <archive/little_endian.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vellart {

// The "method" field. Any other value is read as it is and refused as unsupported.
enum class ZipMethod : std::uint16_t
{
    Stored = 0,
    Deflate = 8,
};

// The high byte of "version made by": the system whose conventions the external attributes follow.
enum class ZipHostSystem : std::uint8_t
{
    MsDos = 0, // the MS-DOS attribute bits in the low byte
    Unix = 3, // the Unix mode in the high 16 bits
};

// General-purpose flag bits.
inline constexpr std::uint16_t ZIP_FLAG_ENCRYPTED = 0x0001;
inline constexpr std::uint16_t ZIP_FLAG_UTF8_NAME = 0x0800;

// "Version needed to extract" (and the low byte of "version made by"): 2.0 for folders and deflate,
// 4.5 for ZIP64 fields.
inline constexpr std::uint16_t ZIP_VERSION_DEFAULT = 20;
inline constexpr std::uint16_t ZIP_VERSION_ZIP64 = 45;

inline constexpr std::uint16_t zip_version_made_by(ZipHostSystem host, std::uint16_t version)
{
    return static_cast<std::uint16_t>((static_cast<unsigned>(host) << 8U) | version);
}

struct ZipLocalHeader
{
    static constexpr std::uint32_t SIGNATURE = 0x04034b50;
    static constexpr std::size_t SIZE = 30; // then the name and the extra field
    static constexpr std::size_t VERSION_NEEDED = 4;
    static constexpr std::size_t FLAGS = 6;
    static constexpr std::size_t METHOD = 8;
    static constexpr std::size_t TIME = 10;
    static constexpr std::size_t DATE = 12;
    static constexpr std::size_t CRC32 = 14; // then the stored and the unpacked size
    static constexpr std::size_t COMPRESSED_SIZE = 18;
    static constexpr std::size_t UNCOMPRESSED_SIZE = 22;
    static constexpr std::size_t NAME_LENGTH = 26;
    static constexpr std::size_t EXTRA_LENGTH = 28;
};

struct ZipCentralHeader
{
    static constexpr std::uint32_t SIGNATURE = 0x02014b50;
    static constexpr std::size_t SIZE = 46; // then the name, the extra field and the comment
    static constexpr std::size_t VERSION_MADE_BY = 4; // high byte: the host system
    static constexpr std::size_t VERSION_NEEDED = 6;
    static constexpr std::size_t FLAGS = 8;
    static constexpr std::size_t METHOD = 10;
    static constexpr std::size_t TIME = 12;
    static constexpr std::size_t DATE = 14;
    static constexpr std::size_t CRC32 = 16;
    static constexpr std::size_t COMPRESSED_SIZE = 20;
    static constexpr std::size_t UNCOMPRESSED_SIZE = 24;
    static constexpr std::size_t NAME_LENGTH = 28;
    static constexpr std::size_t EXTRA_LENGTH = 30;
    static constexpr std::size_t COMMENT_LENGTH = 32;
    static constexpr std::size_t DISK = 34;
    static constexpr std::size_t INTERNAL_ATTRIBUTES = 36;
    static constexpr std::size_t EXTERNAL_ATTRIBUTES = 38;
    static constexpr std::size_t LOCAL_HEADER_OFFSET = 42;
};

struct ZipEndRecord32
{
    static constexpr std::uint32_t SIGNATURE = 0x06054b50;
    static constexpr std::size_t SIZE = 22; // then the comment
    static constexpr std::size_t DISK = 4;
    static constexpr std::size_t DIRECTORY_DISK = 6;
    static constexpr std::size_t ENTRIES_ON_DISK = 8;
    static constexpr std::size_t ENTRIES = 10;
    static constexpr std::size_t DIRECTORY_SIZE = 12;
    static constexpr std::size_t DIRECTORY_OFFSET = 16;
    static constexpr std::size_t COMMENT_LENGTH = 20;
};

struct Zip64EndRecord
{
    static constexpr std::uint32_t SIGNATURE = 0x06064b50;
    static constexpr std::size_t SIZE = 56; // the part in use; the record may carry more
    static constexpr std::size_t RECORD_SIZE = 4; // size of the rest of the record
    static constexpr std::size_t VERSION_MADE_BY = 12;
    static constexpr std::size_t VERSION_NEEDED = 14;
    static constexpr std::size_t DISK = 16;
    static constexpr std::size_t DIRECTORY_DISK = 20;
    static constexpr std::size_t ENTRIES_ON_DISK = 24;
    static constexpr std::size_t ENTRIES = 32;
    static constexpr std::size_t DIRECTORY_SIZE = 40;
    static constexpr std::size_t DIRECTORY_OFFSET = 48;
};

struct Zip64Locator
{
    static constexpr std::uint32_t SIGNATURE = 0x07064b50;
    static constexpr std::size_t SIZE = 20;
    static constexpr std::size_t END_RECORD_DISK = 4;
    static constexpr std::size_t END_RECORD_OFFSET = 8;
    static constexpr std::size_t DISKS = 16;
};

// Extra-field headers: a 2-byte ID and a 2-byte length, then the data.
inline constexpr std::size_t ZIP_EXTRA_HEADER_SIZE = 4;
inline constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
inline constexpr std::uint16_t UNICODE_PATH_EXTRA_ID = 0x7075;
// A 32-bit size or offset of this value means "see the ZIP64 record".
inline constexpr std::uint32_t ZIP64_MARKER_32 = 0xFFFFFFFF;

// The fixed part of one record being written: the signature is in place, every other field is zero
// until set by its offset (the reader's offsets above).
template<typename Layout> class ZipRecordBytes
{
public:
    ZipRecordBytes() { set32(0, Layout::SIGNATURE); }

    void set16(std::size_t at, std::uint16_t value) { write_le(m_bytes, at, value, 2); }
    void set32(std::size_t at, std::uint32_t value) { write_le(m_bytes, at, value, 4); }
    void set64(std::size_t at, std::uint64_t value) { write_le(m_bytes, at, value, 8); }
    std::span<std::byte const> bytes() const { return m_bytes; }

private:
    std::array<std::byte, Layout::SIZE> m_bytes {};
};

// The variable parts that follow a record's fixed part (its name, extra fields), appended in order,
// and runs of fields rewritten in place (a local header's CRC-32 and sizes).
class ZipFieldBytes
{
public:
    void u16(std::uint16_t value) { append(value, 2); }
    void u32(std::uint32_t value) { append(value, 4); }
    void u64(std::uint64_t value) { append(value, 8); }
    void text(std::string_view value)
    {
        auto const* begin = reinterpret_cast<std::byte const*>(value.data());
        m_bytes.insert(m_bytes.end(), begin, begin + value.size());
    }
    std::span<std::byte const> bytes() const { return m_bytes; }

private:
    void append(std::uint64_t value, std::size_t width)
    {
        m_bytes.resize(m_bytes.size() + width);
        write_le(m_bytes, m_bytes.size() - width, value, width);
    }

    std::vector<std::byte> m_bytes;
};

} // namespace vellart
