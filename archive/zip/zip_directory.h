// Our ZIP reader: parses the central directory (ZIP64 aware, single disk) of an open archive, keeps
// one record per entry in directory order, reads local headers on demand and opens an entry's data
// (stored or deflate) with its CRC-32 verified. Never holds entry data in memory.
#pragma once

#include <archive/byte_stream.h>
#include <archive/read_window.h>
#include <archive/zip/zip_records.h>
#include <platform/files.h>
#include <platform/result.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellart {

struct ZipRecord
{
    std::string name; // decoded: Unicode Path field, else UTF-8, else CP437
    std::string stored_name; // the name bytes as stored, which the local header must repeat
    bool ends_with_separator { false }; // the chosen name bytes (Unicode Path or stored) end in "/" or "\"
    ZipHostSystem host_system { ZipHostSystem::MsDos }; // high byte of "version made by", any value
    std::uint16_t flags { 0 };
    ZipMethod method { ZipMethod::Stored }; // any value; only Stored and Deflate are read
    std::uint32_t crc32 { 0 };
    std::uint64_t compressed_size { 0 };
    std::uint64_t uncompressed_size { 0 };
    std::uint32_t external_attributes { 0 };
    std::uint16_t dos_time { 0 };
    std::uint16_t dos_date { 0 };
    std::uint64_t local_header_offset { 0 }; // absolute, any prefix before the archive included

    bool is_encrypted() const { return (flags & ZIP_FLAG_ENCRYPTED) != 0; }
    bool is_supported_method() const { return method == ZipMethod::Stored || method == ZipMethod::Deflate; }
};

class ZipDirectory
{
public:
    // Reads the directory of the archive open as `file` (which must outlive this object). Structural
    // problems fail with a message beginning "invalid Zip archive: " or "unsupported Zip archive: ".
    static Result<ZipDirectory> open(OpenFile file);

    std::vector<ZipRecord> const& records() const { return m_records; }
    // How many different names the records carry.
    std::size_t distinct_names() const { return m_distinct_names; }

    // Reads entry `index`'s local header and returns where its data begins. A local header that names
    // the entry differently from its central record is refused: the data would be another file's to
    // every reader that goes by the local header.
    // Local headers are read through a window of file bytes, so that walking the entries in order
    // costs few system calls.
    Result<std::uint64_t> data_offset(std::size_t index);
    // The entry's uncompressed data; the stream fails at its end when the CRC-32 does not match. The
    // stream must not outlive this directory.
    Result<std::unique_ptr<ByteStream>> open_entry(std::size_t index);

private:
    ZipDirectory(OpenFile file, std::uint64_t file_size)
        : m_file(file)
        , m_file_size(file_size)
        , m_local_headers(file)
    {
    }

    OpenFile m_file;
    std::uint64_t m_file_size;
    ReadWindow m_local_headers;
    std::vector<ZipRecord> m_records;
    std::size_t m_distinct_names { 0 };
};

} // namespace vellart
