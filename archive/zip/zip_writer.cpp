#include <archive/zip/zip_writer.h>
#include <platform/files.h>
#include <platform/files_extra.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vellart {

namespace {

    constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
    constexpr std::uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
    constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
    constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
    constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
    constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;

    constexpr std::size_t LOCAL_HEADER_SIZE = 30;
    constexpr std::size_t LOCAL_HEADER_CRC_FIELD = 14; // CRC-32, then stored and unpacked size
    constexpr std::size_t ZIP64_END_RECORD_SIZE = 56;
    constexpr std::uint16_t MAX_NAME_LENGTH = 0xFFFF;
    constexpr std::uint64_t CLASSIC_ENTRY_COUNT_LIMIT = 0xFFFF;

    constexpr std::uint16_t METHOD_STORED = 0;
    constexpr std::uint16_t METHOD_DEFLATE = 8;
    constexpr std::uint16_t VERSION_DEFAULT = 20; // folders and deflate
    constexpr std::uint16_t VERSION_ZIP64 = 45;
    constexpr std::uint16_t HOST_UNIX = 3;
    constexpr std::uint16_t FLAG_UTF8_NAME = 0x0800;
    constexpr std::uint16_t DOS_TIME = 0x0000; // 00:00:00
    constexpr std::uint16_t DOS_DATE = 0x0021; // 1980-01-01
    constexpr std::uint32_t FILE_ATTRIBUTES = 0100644U << 16U;
    constexpr std::uint32_t FOLDER_ATTRIBUTES = (040755U << 16U) | 0x10U; // Unix mode + MS-DOS folder bit

    constexpr std::size_t INPUT_BLOCK_SIZE = std::size_t { 64 } * 1024;
    constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t { 256 } * 1024;
    // Deflate output goes straight into the buffer; below this much room the buffer is written first.
    constexpr std::size_t MINIMUM_DEFLATE_ROOM = std::size_t { 16 } * 1024;
    // raw deflate (no zlib wrapper), 32 KiB window, zlib's default memory level
    constexpr int RAW_DEFLATE_WINDOW_BITS = -15;
    constexpr int DEFLATE_MEMORY_LEVEL = 8;

    struct CentralRecord
    {
        std::string name;
        std::uint16_t flags;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t stored_size;
        std::uint32_t size;
        std::uint64_t local_header_offset;
        std::uint32_t external_attributes;
    };

    // Little-endian field encoder for one header.
    class Record
    {
    public:
        void u16(std::uint16_t value)
        {
            m_bytes.push_back(static_cast<std::byte>(value & 0xFFU));
            m_bytes.push_back(static_cast<std::byte>(value >> 8U));
        }
        void u32(std::uint32_t value)
        {
            u16(static_cast<std::uint16_t>(value & 0xFFFFU));
            u16(static_cast<std::uint16_t>(value >> 16U));
        }
        void u64(std::uint64_t value)
        {
            u32(static_cast<std::uint32_t>(value & 0xFFFF'FFFFU));
            u32(static_cast<std::uint32_t>(value >> 32U));
        }
        void text(std::string_view value)
        {
            auto const* begin = reinterpret_cast<std::byte const*>(value.data());
            m_bytes.insert(m_bytes.end(), begin, begin + value.size());
        }
        std::span<std::byte const> bytes() const { return m_bytes; }

    private:
        std::vector<std::byte> m_bytes;
    };

    std::uint16_t name_flags(std::string_view name)
    {
        bool ascii = std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? 0 : FLAG_UTF8_NAME;
    }

    std::uint16_t version_needed(std::uint64_t local_header_offset)
    {
        return local_header_offset >= ZIP32_LIMIT ? VERSION_ZIP64 : VERSION_DEFAULT;
    }

    std::uint32_t clamp32(std::uint64_t value)
    {
        return static_cast<std::uint32_t>(std::min(value, ZIP32_LIMIT));
    }

    Error deflate_error(z_stream const& stream, int code)
    {
        return Error("deflate failed: "
            + (stream.msg != nullptr ? std::string(stream.msg) : "zlib error " + std::to_string(code)));
    }

    struct DeflateStreamDeleter
    {
        void operator()(z_stream* stream) const
        {
            deflateEnd(stream);
            delete stream; // NOLINT(cppcoreguidelines-owning-memory): paired with the `new` in start
        }
    };

} // namespace

struct ZipWriter::State
{
    int fd;
    // zlib keeps a pointer back to its stream, so the stream must not move: it lives on the heap and is
    // reset, not rebuilt, for each entry.
    std::unique_ptr<z_stream, DeflateStreamDeleter> deflate;
    std::vector<std::byte> buffer = std::vector<std::byte>(OUTPUT_BUFFER_SIZE);
    std::size_t buffered = 0;
    std::uint64_t buffer_offset; // file offset of buffer[0]
    std::vector<std::byte> input = std::vector<std::byte>(INPUT_BLOCK_SIZE);
    std::vector<CentralRecord> records;

    std::uint64_t offset() const { return buffer_offset + buffered; }

    Result<void> flush()
    {
        TRY(write_all(fd, std::span(buffer).first(buffered)));
        buffer_offset += buffered;
        buffered = 0;
        return {};
    }

    Result<void> append(std::span<std::byte const> bytes)
    {
        if (buffered + bytes.size() > buffer.size())
            TRY(flush());
        if (bytes.size() > buffer.size()) {
            TRY(write_all(fd, bytes));
            buffer_offset += bytes.size();
            return {};
        }
        std::ranges::copy(bytes, buffer.begin() + static_cast<std::ptrdiff_t>(buffered));
        buffered += bytes.size();
        return {};
    }

    // Fills in a local header's CRC and sizes once the entry's data has been written.
    Result<void> patch(std::uint64_t header_offset, std::span<std::byte const> fields)
    {
        auto at = header_offset + LOCAL_HEADER_CRC_FIELD;
        if (header_offset >= buffer_offset) { // headers are buffered whole, so the fields are too
            std::ranges::copy(fields, buffer.begin() + static_cast<std::ptrdiff_t>(at - buffer_offset));
            return {};
        }
        return write_at(fd, fields, at);
    }

    Result<void> append_local_header(CentralRecord const& record)
    {
        Record header;
        header.u32(LOCAL_HEADER_SIGNATURE);
        header.u16(version_needed(record.local_header_offset));
        header.u16(record.flags);
        header.u16(record.method);
        header.u16(DOS_TIME);
        header.u16(DOS_DATE);
        header.u32(record.crc);
        header.u32(record.stored_size);
        header.u32(record.size);
        header.u16(static_cast<std::uint16_t>(record.name.size()));
        header.u16(0); // no extra fields
        header.text(record.name);
        return append(header.bytes());
    }

    // Runs deflate with `flush_mode` until it has taken all its input (and, when finishing, has ended the
    // stream); returns the number of bytes it produced.
    Result<std::uint64_t> run_deflate(int flush_mode)
    {
        std::uint64_t produced = 0;
        for (;;) {
            if (buffer.size() - buffered < MINIMUM_DEFLATE_ROOM)
                TRY(flush());
            deflate->next_out = reinterpret_cast<Bytef*>(buffer.data() + buffered);
            deflate->avail_out = static_cast<uInt>(buffer.size() - buffered);
            auto room = deflate->avail_out;
            auto code = ::deflate(deflate.get(), flush_mode);
            if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
                return fail(deflate_error(*deflate, code));
            auto written = room - deflate->avail_out;
            buffered += written;
            produced += written;
            if (flush_mode == Z_FINISH ? code == Z_STREAM_END
                                       : deflate->avail_in == 0 && deflate->avail_out > 0)
                return produced;
        }
    }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::start(int fd, std::uint64_t offset)
{
    auto state = std::make_unique<State>();
    state->fd = fd;
    state->buffer_offset = offset;
    auto stream = std::make_unique<z_stream>();
    auto code = deflateInit2(stream.get(), ZIP_DEFLATE_LEVEL, Z_DEFLATED, RAW_DEFLATE_WINDOW_BITS,
        DEFLATE_MEMORY_LEVEL, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        return fail(deflate_error(*stream, code));
    state->deflate.reset(stream.release());
    return ZipWriter(std::move(state));
}

Result<void> ZipWriter::add_folder(std::string const& name)
{
    auto& state = *m_state;
    if (name.size() > MAX_NAME_LENGTH)
        return fail("archive path is too long: " + name);
    CentralRecord record { name, name_flags(name), METHOD_STORED, 0, 0, 0, state.offset(),
        FOLDER_ATTRIBUTES };
    TRY(state.append_local_header(record));
    state.records.push_back(std::move(record));
    return {};
}

Result<std::uint64_t> ZipWriter::add_file(std::string const& name, int source_fd, std::uint64_t declared_size)
{
    auto& state = *m_state;
    if (declared_size >= ZIP32_LIMIT)
        return fail(std::string(LARGE_FILE_MESSAGE));
    if (name.size() > MAX_NAME_LENGTH)
        return fail("archive path is too long: " + name);

    CentralRecord record { name, name_flags(name), METHOD_DEFLATE, 0, 0, 0, state.offset(), FILE_ATTRIBUTES };
    TRY(state.append_local_header(record));

    if (auto code = deflateReset(state.deflate.get()); code != Z_OK)
        return fail(deflate_error(*state.deflate, code));
    std::uint64_t size = 0;
    std::uint64_t stored_size = 0;
    auto crc = crc32_z(0, nullptr, 0);
    for (;;) {
        auto count = TRY(read_some(source_fd, state.input));
        if (count == 0)
            break;
        size += count;
        if (size >= ZIP32_LIMIT)
            return fail(std::string(LARGE_FILE_MESSAGE));
        crc = crc32_z(crc, reinterpret_cast<Bytef const*>(state.input.data()), count);
        state.deflate->next_in = reinterpret_cast<Bytef*>(state.input.data());
        state.deflate->avail_in = static_cast<uInt>(count);
        stored_size += TRY(state.run_deflate(Z_NO_FLUSH));
        if (stored_size >= ZIP32_LIMIT)
            return fail(std::string(LARGE_FILE_MESSAGE));
    }
    state.deflate->avail_in = 0;
    stored_size += TRY(state.run_deflate(Z_FINISH));
    if (stored_size >= ZIP32_LIMIT)
        return fail(std::string(LARGE_FILE_MESSAGE));

    record.crc = static_cast<std::uint32_t>(crc);
    record.stored_size = static_cast<std::uint32_t>(stored_size);
    record.size = static_cast<std::uint32_t>(size);
    Record fields;
    fields.u32(record.crc);
    fields.u32(record.stored_size);
    fields.u32(record.size);
    TRY(state.patch(record.local_header_offset, fields.bytes()));
    state.records.push_back(std::move(record));
    return size;
}

Result<void> ZipWriter::finish()
{
    auto& state = *m_state;
    auto directory_offset = state.offset();
    for (auto const& record : state.records) {
        bool zip64_offset = record.local_header_offset >= ZIP32_LIMIT;
        auto version = version_needed(record.local_header_offset);
        Record header;
        header.u32(CENTRAL_HEADER_SIGNATURE);
        header.u16(static_cast<std::uint16_t>((HOST_UNIX << 8U) | version));
        header.u16(version);
        header.u16(record.flags);
        header.u16(record.method);
        header.u16(DOS_TIME);
        header.u16(DOS_DATE);
        header.u32(record.crc);
        header.u32(record.stored_size);
        header.u32(record.size);
        header.u16(static_cast<std::uint16_t>(record.name.size()));
        header.u16(zip64_offset ? 12 : 0); // extra field length
        header.u16(0); // comment length
        header.u16(0); // disk number
        header.u16(0); // internal attributes
        header.u32(record.external_attributes);
        header.u32(clamp32(record.local_header_offset));
        header.text(record.name);
        if (zip64_offset) {
            header.u16(ZIP64_EXTRA_ID);
            header.u16(8);
            header.u64(record.local_header_offset);
        }
        TRY(state.append(header.bytes()));
    }
    auto directory_size = state.offset() - directory_offset;
    std::uint64_t count = state.records.size();

    if (count >= CLASSIC_ENTRY_COUNT_LIMIT || directory_size >= ZIP32_LIMIT
        || directory_offset >= ZIP32_LIMIT) {
        auto zip64_end_offset = state.offset();
        Record end64;
        end64.u32(ZIP64_END_SIGNATURE);
        end64.u64(ZIP64_END_RECORD_SIZE - 12); // size of the rest of this record
        end64.u16((HOST_UNIX << 8U) | VERSION_ZIP64);
        end64.u16(VERSION_ZIP64);
        end64.u32(0); // this disk
        end64.u32(0); // disk of the central directory
        end64.u64(count);
        end64.u64(count);
        end64.u64(directory_size);
        end64.u64(directory_offset);
        end64.u32(ZIP64_LOCATOR_SIGNATURE);
        end64.u32(0); // disk of the ZIP64 end record
        end64.u64(zip64_end_offset);
        end64.u32(1); // number of disks
        TRY(state.append(end64.bytes()));
    }

    Record end;
    end.u32(END_SIGNATURE);
    end.u16(0); // this disk
    end.u16(0); // disk of the central directory
    auto classic_count = static_cast<std::uint16_t>(std::min(count, CLASSIC_ENTRY_COUNT_LIMIT));
    end.u16(classic_count);
    end.u16(classic_count);
    end.u32(clamp32(directory_size));
    end.u32(clamp32(directory_offset));
    end.u16(0); // comment length
    TRY(state.append(end.bytes()));
    return state.flush();
}

} // namespace vellart
