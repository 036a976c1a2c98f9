// Running a short helper program to its end, for what it answers with its exit status alone.
#pragma once

#include <platform/result.h>

#include <string>
#include <vector>

namespace vellart {

// Runs `program` (an absolute path) with `arguments`, standard input and output on /dev/null and
// standard error too, none of this process's other descriptors, and waits for it. Answers its exit
// status, or 128 + the signal's number when a signal ended it; fails with the system's description when
// it cannot be started.
Result<int> run_to_end(std::string const& program, std::vector<std::string> const& arguments);

} // namespace vellart
