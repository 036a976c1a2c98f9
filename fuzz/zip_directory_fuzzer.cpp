// The ZIP reader on arbitrary bytes: end-record checks, the central directory, local headers and, for
// every entry it would extract, the decompressed data with its CRC-32.
#include "fuzz_input.h"

#include <archive/finish_report.h>
#include <archive/zip/zip_directory.h>
#include <archive/zip/zip_entries.h>

#include <array>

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
    return 0;
}
