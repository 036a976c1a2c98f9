// The JSON text of an ArchiveReport, written straight from the records: a report may hold 100,000
// entries, and building a JSON tree first costs more than reading the archive.
#pragma once

#include <archive/archive_report.h>

#include <string>

namespace vellart {

// Byte for byte what `to_json(report).dump()` gives. Names and messages must be valid UTF-8, as the
// readers make them.
std::string to_json_text(ArchiveReport const& report);

} // namespace vellart
