// The wire form of listing rows: {"name", "path", "kind", "size", "modified"} with the kinds
// "directory", "file" and "symlink".
#pragma once

#include <listing/file_entry.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vellart {

nlohmann::ordered_json to_json(FileEntry const& entry);
nlohmann::ordered_json to_json(std::vector<FileEntry> const& entries);
// The same array written straight to JSON text, for large listings.
std::string to_json_text(std::vector<FileEntry> const& entries);

// The compact form in which a large listing crosses into the page, where the records are rebuilt:
//   {"prefix":P,"rows":[[name,kind,size,modified],...]}
// with each row's path being P followed by its name, so that no path is written, compressed and parsed
// a hundred thousand times. Nothing when the rows' paths do not all share such a prefix (or there are
// no rows).
std::optional<std::string> to_page_rows_text(std::vector<FileEntry> const& entries);

} // namespace vellart
