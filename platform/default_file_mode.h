// The permissions a newly created file gets by default, for files that were made private while they
// were written and are then published for the user.
#pragma once

#include <platform/result.h>

namespace vellart {

// Gives the open file the mode an ordinary new file gets: read and write for everyone, less the
// process's umask (0666 & ~umask).
Result<void> give_default_file_mode(int fd);

} // namespace vellart
