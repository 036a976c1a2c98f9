// Opening a file that is meant to be read as a regular file without ever waiting on what it turns out
// to be: a FIFO without a writer, or a device, opens at once instead of blocking the thread forever.
#pragma once

#include <platform/result.h>
#include <platform/unique_fd.h>

#include <string>

namespace vellart {

// Opens `path` for reading, following links, without waiting. The caller checks what it opened
// (`status_of`) and, for a regular file, calls `wait_on_reads` before reading normally.
Result<UniqueFd> open_for_reading_no_wait(std::string const& path);

// Makes reads from `fd` wait for data again (clears the no-wait flag of the open file).
Result<void> wait_on_reads(int fd);

} // namespace vellart
