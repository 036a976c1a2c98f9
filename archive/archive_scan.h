// Inspection: an archive's review copy read by the reader for its format into an ArchiveReport.
#pragma once

#include <archive/archive_report.h>
#include <archive/review_copy.h>
#include <platform/result.h>

#include <string>

namespace vellart {

// Reads the open copy from its start with the ZIP or TAR reader for `format` and finishes the report.
// The report's "sha256" is left to the caller. Fails with "Unsupported archive format" for a format
// it does not know.
Result<ArchiveReport> inspect_copy(ReviewCopy const& copy, ArchiveFormat format);

// The work of "inspect_archive": detects the format, makes the review copy and inspects it.
Result<ArchiveReport> inspect_archive_path(std::string const& path);

} // namespace vellart
