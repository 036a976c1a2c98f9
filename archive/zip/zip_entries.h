// ZIP inspection: the archive's directory turned into ArchiveEntries with the ZIP findings. Reads the
// end records, the central directory and one local header per entry; never entry data.
#pragma once

#include <archive/archive_report.h>
#include <archive/zip/zip_directory.h>
#include <platform/files.h>
#include <platform/result.h>

#include <vector>

namespace vellart {

// The entry type a record describes: from the mode bits its host system stored, and, for plain files
// and folders, from a trailing separator alone.
EntryType zip_entry_type(ZipRecord const& record);

// The entries of the ZIP archive open as `file`, in central-directory order. Runs `check_zip_end_record`
// first; refuses archives whose names repeat or whose reader count differs from the announced count.
Result<std::vector<ArchiveEntry>> read_zip_entries(OpenFile file);

} // namespace vellart
