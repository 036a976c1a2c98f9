// The local side of the Files view: one folder's entries sorted for display, and the folder the pane
// starts in.
#pragma once

#include <listing/file_entry.h>
#include <platform/result.h>

#include <string>
#include <vector>

namespace vellart {

// Blocks on the file system; reads only. Runs on a worker.
Result<std::vector<FileEntry>> list_local_folder(std::string const& path);

// Quick; runs on the main thread.
Result<std::string> home_folder();

} // namespace vellart
