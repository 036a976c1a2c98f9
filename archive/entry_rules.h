// The rules that judge one archive entry by its name and type alone, and the key under which entries
// are compared for collisions. Pure functions: any name, however malformed, yields an answer.
#pragma once

#include <archive/archive_report.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellart {

// The findings an entry's name and type raise, in rule order: entry kind, absolute path, traversal,
// links, display characters, backslashes, the first offending path component ("." and ".." pieces are
// not names and are not judged as such), null bytes. Names are judged as Windows would store them, on
// every platform.
std::vector<Finding> entry_findings(std::string_view name, EntryType entry_type);

// The collision key: separators unified to "/", empty and "." pieces dropped, full Unicode lower case.
// "Docs/Readme.TXT", "docs\readme.txt" and "./docs//readme.txt" share the key "docs/readme.txt".
std::string output_key(std::string_view name);

} // namespace vellart
