// Extraction of a reviewed archive, all or nothing: entries are written into a private staging folder
// beside the destination, which becomes the destination with one rename that never replaces anything.
// Only entries without a "danger" finding are ever written, and never outside the destination.
#pragma once

#include <archive/archive_report.h>
#include <archive/archive_write_result.h>
#include <archive/byte_stream.h>
#include <platform/result.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vellart {

// The entry name as a relative path of plain folder and file names joined with "/", or
// "unsafe archive path <name>" / "empty archive path".
Result<std::string> safe_relative_path(std::string const& name, EntryType entry_type);

// The folder entries are extracted into (the staging folder's "content"), with the folders made below
// it so far, so that each folder is created or looked at once. The folder is private to one extraction:
// nothing else changes it meanwhile.
class ExtractionFolder
{
public:
    explicit ExtractionFolder(std::string path)
        : m_path(std::move(path))
    {
    }
    std::string const& path() const { return m_path; }
    // Makes the folder `relative` (plain names joined with "/") and its missing ancestors below this
    // folder. Fails with the system's text, ENOTDIR's when an extracted file has one of the names.
    Result<void> make_folders(std::string const& relative);

private:
    std::string m_path;
    std::unordered_set<std::string> m_made; // relative paths known to be folders
};

// Writes one entry (a file from `data`, or a folder) below `target`; returns the bytes written.
// `bytes_written` is what the extraction has written so far, for the 2 GiB budget.
Result<std::uint64_t> extract_entry(
    ByteStream& data, ExtractionFolder& target, ArchiveEntry const& entry, std::uint64_t bytes_written);

// The work of "extract_archive". The archive is copied and inspected afresh; its report, never the
// caller, decides what may be extracted. With `selected_indices`, `reviewed_sha256` is required and the
// copy must have exactly that digest. Blocks.
Result<ArchiveWriteResult> extract_reviewed(std::string const& archive_path, std::string const& destination,
    std::optional<std::vector<std::uint64_t>> const& selected_indices,
    std::optional<std::string> const& reviewed_sha256);

} // namespace vellart
