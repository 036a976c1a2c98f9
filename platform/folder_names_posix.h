// Reading the names of an open folder, shared by the path-based and the handle-based listings.
#pragma once

#include <platform/result.h>

#include <dirent.h>

#include <string>
#include <vector>

namespace vellart {

// Every name in `folder` except "." and "..", in the system's order.
Result<std::vector<std::string>> read_folder_names(DIR* folder);

} // namespace vellart
