// TAR and TAR.GZ inspection: the stream a TAR reader reads (bounded when it is decompressed), and the
// archive's entries turned into ArchiveEntries.
#pragma once

#include <archive/archive_report.h>
#include <archive/byte_stream.h>
#include <archive/tar/tar_reader.h>
#include <platform/files.h>
#include <platform/result.h>

#include <memory>
#include <string>
#include <vector>

namespace vellart {

enum class Compression
{
    None,
    Gzip,
};

// The bytes a TAR reader reads from the copy open as `file`, from its current position: the file itself,
// or for gzip an UnpackedLimitReader (TAR_UNPACKED_LIMIT) over the decoder over a 32 KiB buffered
// reader of the file. `file` must outlive the stream.
std::unique_ptr<ByteStream> open_tar_stream(OpenFile file, Compression compression);

// The entry type a TAR type flag describes.
EntryType tar_entry_type(TarType type_flag);

// The entry's name as text, or the message for a path that is not UTF-8.
Result<std::string> tar_entry_name(TarHeader const& header);

// Every entry of the TAR (or gzip-compressed TAR) open as `file`, in stream order; at most 100,000.
Result<std::vector<ArchiveEntry>> read_tar_entries(OpenFile file, Compression compression);

} // namespace vellart
