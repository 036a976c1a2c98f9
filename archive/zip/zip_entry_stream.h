// The data of one ZIP entry, decompressed, with its CRC-32 checked at the end. Internal to the ZIP
// reader (ZipDirectory::open_entry).
#pragma once

#include <archive/byte_stream.h>
#include <archive/read_window.h>
#include <archive/zip/zip_directory.h>
#include <platform/files.h>

#include <memory>

namespace vellart {

// `record` must use the stored or deflate method; its data begins at `data_offset` in `file`. Data the
// directory's `window` already holds (a small entry behind its local header) is taken from there; the
// window must outlive the stream.
std::unique_ptr<ByteStream> open_zip_entry_stream(OpenFile file, ReadWindow const& window,
    std::uint64_t data_offset, ZipRecord const& record, std::size_t index);

} // namespace vellart
