// Writes a ZIP archive front to back into an open file: each entry's local header and deflated data as
// the entry comes, the central directory at the end. Every entry gets the same settings, so that the
// same inputs always give the same bytes: the MS-DOS time 1980-01-01 00:00:00, Unix permissions 0644
// for files and 0755 for folders, no encryption, no extra fields and no padding. ZIP64 records are
// written only where an offset or the entry count does not fit the classic fields; a single entry has
// to stay below 4 GiB, unpacked and stored, because its local header has no ZIP64 sizes.
//
// Not thread-safe; blocks on the file. After a failure the archive is unusable and the writer is to be
// dropped with its file, except after a refusal by declared size or name length, which writes nothing.
#pragma once

#include <platform/files.h>
#include <platform/result.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellart {

// Unpacked and stored sizes, and offsets, from this value up need ZIP64 fields.
inline constexpr std::uint64_t ZIP32_LIMIT = 0xFFFF'FFFF;
// The refusal for an entry that would need ZIP64 sizes.
inline constexpr std::string_view LARGE_FILE_MESSAGE = "Large file option has not been set";
// Deflate level of every file entry.
inline constexpr int ZIP_DEFLATE_LEVEL = 6;

class ZipWriter
{
public:
    // Starts an archive at the file's current position, which is `offset` bytes into the file
    // (0 for a new file). Offsets inside the archive count from the start of the file.
    static Result<ZipWriter> start(OpenFile file, std::uint64_t offset = 0);
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;
    ~ZipWriter();

    // Adds a folder entry; `name` ends with "/". Folder entries carry no data.
    Result<void> add_folder(std::string const& name);

    // Adds a file entry with the deflated bytes of `source`, read in bounded blocks until its end.
    // `declared_size` is the source's size as known beforehand: from ZIP32_LIMIT up it is refused with
    // LARGE_FILE_MESSAGE before anything of the entry is written; a source that turns out to reach the
    // limit while it is read is refused with the same message. Returns the number of bytes read.
    Result<std::uint64_t> add_file(std::string const& name, OpenFile source, std::uint64_t declared_size);

    // Writes the central directory and the end records, and hands every buffered byte to the file.
    Result<void> finish();

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State>);
    std::unique_ptr<State> m_state;
};

} // namespace vellart
