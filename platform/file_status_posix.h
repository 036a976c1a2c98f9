// What the POSIX sources of the seam share: one stat record read as a FileStatus.
#pragma once

#include <platform/files.h>

#include <sys/stat.h>

namespace vellart {

FileStatus to_status(struct stat const& info);

} // namespace vellart
