// The order rows are shown in, shared by the local and the remote listing.
#pragma once

#include <listing/file_entry.h>

#include <string>
#include <vector>

namespace vellart {

// Orders rows for display: folders first, then by `sort_key`, byte by byte, keeping the given order
// for equal keys. `sort_key` is computed once per entry.
void sort_for_display(std::vector<FileEntry>& entries, std::string (*sort_key)(std::string const& name));

} // namespace vellart
