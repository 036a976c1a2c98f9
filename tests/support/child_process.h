// The processes tests start: a program run to its end with its output captured, or one started in the
// background (a server, an agent, a command a test kills) and stopped when its owner drops it. Either is
// started without a shell, from a path or a name looked up in PATH, with this process's environment plus
// extra entries "NAME=value" that replace or add to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Windows has no SIGKILL: a Linux program on the host gets the real one, a Windows program ends with
// 128 + 9 as its exit code.
#if defined(_WIN32) && !defined(SIGKILL)
#define SIGKILL 9
#endif

namespace vellart::testing {

class HostProgram;

struct ProcessOutput
{
    int exit_code;
    std::string standard_output;
    std::string standard_error;
};

// Runs `program` with `arguments` to its end and captures both output streams. Throws when the program
// cannot be started.
ProcessOutput run_process(std::string const& program, std::vector<std::string> const& arguments,
    std::vector<std::string> const& environment = {});

// The path of the running test program, for tests that start a second copy of themselves.
std::string current_executable();

// A program running in the background. Its input is /dev/null. Dropping it sends SIGTERM (on Windows:
// ends it with exit code 128 + SIGTERM) and waits, unless it has ended already.
class ChildProcess
{
public:
    struct Options
    {
        std::vector<std::string> environment {}; // extra entries "NAME=value"
        // Where standard error, and standard output unless piped, are appended; empty: they stay this
        // process's.
        std::string log_path {};
        // Standard output goes to a pipe, read with `read_line`.
        bool pipe_output { false };
    };

    // `command` is the program and its arguments. Throws when the program cannot be started.
    ChildProcess(std::vector<std::string> const& command, Options const& options);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // Whether it has ended; never waits.
    bool ended();
    // Sends `signal` unless it has ended, then waits for the end; its exit status.
    int stop(int signal = SIGTERM);
    // Waits for the end; the exit status, 128 + the signal's number when a signal ended it.
    int wait();
    // The next line of the piped output without its line feed, waiting at most `limit` for it; nullopt
    // when none came in time or the output ended first.
    std::optional<std::string> read_line(std::chrono::milliseconds limit);

private:
    void record(int status);

#ifdef _WIN32
    void* m_process { nullptr }; // HANDLE
    void* m_output { nullptr }; // HANDLE of the pipe's reading end
    std::unique_ptr<HostProgram> m_host; // instead of both: a Linux program the host runs
#else
    pid_t m_pid { -1 };
    int m_output { -1 };
#endif
    std::optional<int> m_exit_code;
    std::string m_unread;
};

} // namespace vellart::testing
