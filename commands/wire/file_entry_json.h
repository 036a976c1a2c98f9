// The wire form of listing rows: {"name", "path", "kind", "size", "modified"} with the kinds
// "directory", "file" and "symlink".
#pragma once

#include <listing/file_entry.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vellart {

nlohmann::ordered_json to_json(FileEntry const& entry);
nlohmann::ordered_json to_json(std::vector<FileEntry> const& entries);
// The same array written straight to JSON text, for large listings.
std::string to_json_text(std::vector<FileEntry> const& entries);

} // namespace vellart
