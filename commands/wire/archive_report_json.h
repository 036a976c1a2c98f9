// The wire form of an inspection: {"format", "entries", "unsafeEntries", "warningEntries", "totalBytes",
// "sha256"}, each entry {"name", "entryType", "size", "compressedSize", "findings"}, each finding
// {"severity", "code", "message"}. Also the wire texts of the formats and entry types.
#pragma once

#include <archive/archive_report.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vellart {

// "ZIP", "TAR", "TAR.GZ".
std::string_view wire_text(ArchiveFormat format);
// "file", "directory", "symlink", "hardlink", "special".
std::string_view wire_text(EntryType type);

nlohmann::ordered_json to_json(Finding const&);
nlohmann::ordered_json to_json(ArchiveEntry const&);
nlohmann::ordered_json to_json(ArchiveReport const&);

// The same JSON text written straight from the records, byte for byte what `to_json(report).dump()`
// gives: a report may hold 100,000 entries, and building a JSON tree first costs more than reading the
// archive. Names and messages must be valid UTF-8, as the readers make them.
std::string to_json_text(ArchiveReport const& report);

} // namespace vellart
