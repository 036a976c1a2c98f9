// The TAR reader on arbitrary bytes, through the gzip decoder when the input starts like gzip: headers,
// long names, pax records, sparse maps, and every entry's data read to its end.
#include "fuzz_input.h"

#include <archive/finish_report.h>
#include <archive/tar/tar_entries.h>
#include <archive/tar/tar_reader.h>
#include <platform/files.h>

#include <array>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto compression = size >= 2 && data[0] == 0x1F && data[1] == 0x8B ? vellart::Compression::Gzip
                                                                       : vellart::Compression::None;
    vellart::fuzzing::InputFile input(data, size);
    auto entries = vellart::read_tar_entries(input.file(), compression);
    if (entries)
        vellart::finish_report(vellart::ArchiveFormat::Tar, std::move(*entries));

    (void)vellart::seek_to(input.file(), 0);
    auto stream = vellart::open_tar_stream(input.file(), compression);
    vellart::TarReader reader(*stream);
    std::array<std::byte, 4096> block {};
    for (int entry = 0; entry < 100'001; ++entry) {
        auto header = reader.next();
        if (!header || !*header)
            break;
        (void)vellart::tar_entry_name(**header);
        for (;;) {
            auto count = reader.read_data(block);
            if (!count || *count == 0)
                break;
        }
    }
    return 0;
}
