// Processes: running a helper program to its end, starting one that outlives this process, ending this
// process at once, and the process-wide signal settings made at start-up.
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

#ifndef _WIN32
// How a program run by `run_to_end_reading_errors` ended: its status as `run_to_end` answers it, and
// the first line it wrote to standard error (of its first 1 KiB; the rest is read and dropped).
struct ProgramEnd
{
    int status;
    std::string first_error_line;
};

// `run_to_end` with the program's standard error read, for a probe whose failure is explained to the
// user in the program's own words (the web sandbox's, which exists on Linux only).
Result<ProgramEnd> run_to_end_reading_errors(
    std::string const& program, std::vector<std::string> const& arguments);
#endif

// Starts `program` with `arguments` in a session of its own, with standard input and output on
// /dev/null and none of this process's other descriptors. Succeeds only once the program has been
// executed; its text is the system's description of why it could not be. Used by the update
// installer, which hands over to the downloaded installer and then leaves.
Result<void> start_detached_process(std::string const& program, std::vector<std::string> const& arguments);

// Ends the process with `exit_code` without running exit handlers or static destructors, which other
// threads may still be using. Standard streams are flushed first.
[[noreturn]] void end_process_now(int exit_code);

// A peer that closes its end of a socket (an SFTP server, the SSH agent, an HTTPS server) must fail
// the one operation that wrote to it, not end the whole process with SIGPIPE.
void ignore_broken_pipe_signal();

} // namespace vellart
