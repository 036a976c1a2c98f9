// The TAR reader on arbitrary bytes, through the gzip decoder when the input starts like gzip: headers,
// long names, pax records, sparse maps, and every entry's data read to its end. What the review finds
// safe is then extracted: once inspection has read the whole stream, extraction cannot fail on it. A
// gzip input that zlib decodes completely in one call (every member, bounded) must not fail in the
// gzip decoder either.
#include "fuzz_input.h"
#include "scratch_extraction.h"

#include <archive/finish_report.h>
#include <archive/tar/tar_entries.h>
#include <archive/tar/tar_reader.h>
#include <platform/files.h>

#include <zlib.h>

#include <array>
#include <vector>

namespace {

constexpr std::size_t ONE_SHOT_LIMIT = 8 << 20;

// Whether every gzip member, and nothing but bytes that start no member after the last one, decodes
// with zlib given all of the input at once, within ONE_SHOT_LIMIT bytes of output.
bool gzip_decodes_independently(std::span<std::uint8_t const> input)
{
    std::vector<Bytef> output(ONE_SHOT_LIMIT);
    std::size_t at = 0;
    std::size_t produced = 0;
    for (bool first = true; first || (input.size() - at >= 2 && input[at] == 0x1F && input[at + 1] == 0x8B);
        first = false) {
        z_stream stream {};
        if (inflateInit2(&stream, MAX_WBITS + 16) != Z_OK)
            return false;
        stream.next_in = const_cast<Bytef*>(input.data() + at);
        stream.avail_in = static_cast<uInt>(input.size() - at);
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        auto status = inflate(&stream, Z_FINISH);
        at += stream.total_in;
        produced += stream.total_out;
        inflateEnd(&stream);
        if (status != Z_STREAM_END)
            return false;
    }
    return true;
}

vellart::fuzzing::Scratch& scratch()
{
    static vellart::fuzzing::Scratch folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    bool gzipped = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    auto compression = gzipped ? vellart::Compression::Gzip : vellart::Compression::None;
    vellart::fuzzing::InputFile input(data, size);
    auto entries = vellart::read_tar_entries(input.file(), compression);
    if (entries)
        vellart::finish_report(vellart::ArchiveFormat::Tar, std::move(*entries));
    else if (gzipped && entries.error().message().starts_with("invalid gzip data")
        && gzip_decodes_independently(std::span(data, size)))
        __builtin_trap();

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

    auto scratch_run
        = scratch().inspect_and_extract(std::span(data, size), gzipped ? "input.tgz" : "input.tar");
    if (scratch_run.extracted && !*scratch_run.extracted
        && vellart::fuzzing::is_read_error(scratch_run.extracted->error()))
        __builtin_trap();
    return 0;
}
