// Our TAR reader: walks a stream of 512-byte ustar, GNU and pax headers, verifying every checksum and
// stopping at the first all-zero block. GNU long-name/long-link records and pax extended headers are
// applied to the entry that follows; they are not entries themselves. A pax header that describes a GNU
// sparse file makes the entry that follows one, under the file's real name.
#pragma once

#include <archive/byte_stream.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellart {

// A header's type flag (one byte). Any other value is read as it is.
enum class TarType : char
{
    File = '0',
    OldFile = '\0', // before ustar
    HardLink = '1',
    Symlink = '2',
    Directory = '5',
    GnuSparse = 'S', // and a file that a pax header describes as sparse
    // Records that apply to the header after them and are no entries themselves.
    GnuLongName = 'L',
    GnuLongLink = 'K',
    PaxHeader = 'x',
};

struct TarHeader
{
    std::string path; // raw bytes: long name, pax path, ustar prefix + "/" + name, or name
    TarType type_flag { TarType::File };
    // The size the archive records: a pax "size" record, else the header's size field; for a GNU sparse
    // file (the old 'S' header or the pax forms, both given TarType::GnuSparse) the real size of the file.
    std::uint64_t size { 0 };
    std::uint64_t header_offset { 0 }; // in the (decompressed) stream, for messages
    // Seconds since the epoch: a pax "mtime" record (its whole seconds), else the header's field.
    std::optional<std::int64_t> modified;
};

class TarReader
{
public:
    // `stream` must outlive the reader.
    explicit TarReader(ByteStream& stream)
        : m_stream(stream)
    {
    }

    // The next entry's header, or nothing at the end of the archive. Whatever is left of the previous
    // entry's data is read through first. Damaged or truncated input fails with a message beginning
    // "invalid TAR archive: " that gives the offset.
    Result<std::optional<TarHeader>> next();

    // Reads the current entry's data; 0 at its end.
    Result<std::size_t> read_data(std::span<std::byte> buffer);

private:
    Result<void> skip_rest_of_entry();
    Result<std::size_t> read_block(std::span<std::byte> block);
    Result<std::string> read_record_data(std::uint64_t length, std::uint64_t header_offset);

    ByteStream& m_stream;
    std::uint64_t m_position { 0 };
    std::uint64_t m_remaining_data { 0 };
    std::uint64_t m_padding { 0 };
    std::uint64_t m_entry_offset { 0 };
    bool m_ended { false };
    // Set when the current entry's size could not be read: nothing after its header can be found.
    std::optional<std::uint64_t> m_unknown_size_at;
    std::vector<std::byte> m_skip_buffer; // allocated on first use
};

// A view of the current entry's data as a stream, for extraction.
class TarEntryData final : public ByteStream
{
public:
    explicit TarEntryData(TarReader& reader)
        : m_reader(reader)
    {
    }
    Result<std::size_t> read(std::span<std::byte> buffer) override { return m_reader.read_data(buffer); }

private:
    TarReader& m_reader;
};

} // namespace vellart
