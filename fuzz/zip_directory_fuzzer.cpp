// The ZIP reader on arbitrary bytes: end-record checks, the central directory, local headers and, for
// every entry it would extract, the decompressed data with its CRC-32. What the review finds safe is
// then extracted; when that fails on the archive's bytes although zlib, given each entry's whole data
// at once, decodes every selected entry to its recorded size and CRC-32, the reader is at fault.
#include "fuzz_input.h"
#include "scratch_extraction.h"

#include <archive/finish_report.h>
#include <archive/zip/zip_directory.h>
#include <archive/zip/zip_entries.h>

#include <zlib.h>

#include <array>
#include <vector>

namespace {

// Whether the entry's data, decoded in one call with all of it at hand, is exactly what the directory
// records.
bool decodes_independently(
    std::span<std::uint8_t const> input, vellart::ZipDirectory& directory, std::size_t index)
{
    auto const& record = directory.records()[index];
    auto offset = directory.data_offset(index);
    if (!offset || *offset > input.size() || record.compressed_size > input.size() - *offset)
        return false;
    auto stored
        = input.subspan(static_cast<std::size_t>(*offset), static_cast<std::size_t>(record.compressed_size));
    std::vector<Bytef> output(static_cast<std::size_t>(record.uncompressed_size) + 1);
    std::size_t produced = 0;
    if (record.method == vellart::ZipMethod::Stored) {
        if (stored.size() != record.uncompressed_size)
            return false;
        std::copy(stored.begin(), stored.end(), output.begin());
        produced = stored.size();
    } else if (record.method == vellart::ZipMethod::Deflate) {
        z_stream stream {};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        stream.next_in = const_cast<Bytef*>(stored.data());
        stream.avail_in = static_cast<uInt>(stored.size());
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        auto status = inflate(&stream, Z_FINISH);
        produced = stream.total_out;
        inflateEnd(&stream);
        if (status != Z_STREAM_END)
            return false;
    } else {
        return false;
    }
    return produced == record.uncompressed_size
        && ::crc32(::crc32(0, nullptr, 0), output.data(), static_cast<uInt>(produced)) == record.crc32;
}

vellart::fuzzing::Scratch& scratch()
{
    static vellart::fuzzing::Scratch folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    vellart::fuzzing::InputFile input(data, size);
    auto entries = vellart::read_zip_entries(input.file());
    if (!entries)
        return 0;
    auto report = vellart::finish_report(vellart::ArchiveFormat::Zip, std::move(*entries));
    auto directory = vellart::ZipDirectory::open(input.file());
    if (!directory)
        __builtin_trap(); // inspection succeeded, so the reader must open the same directory again
    std::array<std::byte, 4096> block {};
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
        if (report.entries[i].is_blocked())
            continue;
        auto stream = directory->open_entry(i);
        if (!stream)
            continue;
        // Read at most the recorded size + 1, as extraction does.
        for (std::uint64_t read = 0; read <= report.entries[i].size;) {
            auto count = (*stream)->read(block);
            if (!count || *count == 0)
                break;
            read += *count;
        }
    }

    auto bytes = std::span(data, size);
    auto scratch_run = scratch().inspect_and_extract(bytes, "input.zip");
    if (!scratch_run.report)
        __builtin_trap(); // the same bytes were inspected above
    if (!scratch_run.extracted || *scratch_run.extracted
        || !vellart::fuzzing::is_read_error(scratch_run.extracted->error()))
        return 0;
    for (auto index : scratch_run.selected)
        if (scratch_run.report->entries[index].entry_type == vellart::EntryType::File
            && !decodes_independently(bytes, *directory, static_cast<std::size_t>(index)))
            return 0; // this entry's data is damaged: the failure may be right
    __builtin_trap();
}
