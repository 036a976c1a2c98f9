/*
 * Starts programs with posix_spawnp and collects their output and exit status through pipes and
 * waitpid. Both run_process and ChildProcess fill a FileActions list, hand it to spawn and then
 * close the writing ends they kept, without which the end of the stream would never show.
 * run_process reads to that end before it reaps the child. ChildProcess keeps the pid and the
 * reading end and stores the exit code, which ended, stop and wait share.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace vellart::testing {

namespace {

    // posix_spawn's file actions, destroyed when dropped.
    class FileActions
    {
    public:
        FileActions() { posix_spawn_file_actions_init(&m_actions); }
        ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
        FileActions(FileActions const&) = delete;
        FileActions& operator=(FileActions const&) = delete;
        posix_spawn_file_actions_t* get() { return &m_actions; }

    private:
        posix_spawn_file_actions_t m_actions {};
    };

    // This process's environment with `extra` set. The outside tools the tests compare with (bsdtar,
    // tar, zipinfo) read and print names in the locale's encoding, and a bare system has no UTF-8
    // locale configured: every child runs in C.UTF-8, which the C library always carries, unless
    // `extra` says otherwise.
    std::vector<std::string> environment_with(std::vector<std::string> extra)
    {
        // Put first, so that an LC_ALL in `extra` comes later in the loop and replaces it.
        extra.insert(extra.begin(), "LC_ALL=C.UTF-8");
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; ++entry)
            entries.emplace_back(*entry);
        for (auto const& added : extra) {
            // The name keeps its equals sign, so a new PATH= entry replaces the old one but leaves
            // PATHEXT= alone.
            auto name = added.substr(0, added.find('=') + 1);
            std::erase_if(entries, [&](std::string const& entry) { return entry.starts_with(name); });
            entries.push_back(added);
        }
        return entries;
    }

    // The null-terminated array of C strings execve takes; points into `strings`.
    std::vector<char*> c_strings(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (auto& text : strings)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    // argv and envp only point into `command` and the local environment, so both must stay
    // unchanged until posix_spawnp returns.
    pid_t spawn(std::vector<std::string> command, std::vector<std::string> const& extra_environment,
        FileActions& actions)
    {
        auto environment = environment_with(extra_environment);
        auto argv = c_strings(command);
        auto envp = c_strings(environment);
        pid_t pid = -1;
        int spawned = ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), envp.data());
        // posix_spawnp returns the error number itself, so errno is not consulted.
        if (spawned != 0)
            throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(spawned));
        return pid;
    }

    // The raw wait status, or -1 when waitpid failed or, with WNOHANG, returned 0 because the
    // child still runs. A wait interrupted by a signal is started again.
    int wait_for(pid_t pid, int flags)
    {
        int status = 0;
        pid_t waited = 0;
        do
            waited = ::waitpid(pid, &status, flags);
        while (waited < 0 && errno == EINTR);
        return waited == pid ? status : -1;
    }

    // A normal exit keeps its code, and a signal becomes 128 plus its number: SIGTERM, 15, gives
    // 143.
    int exit_code_of(int status)
    {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Close-on-exec keeps these ends out of other children, where a leftover writing end would
    // hold the stream open; the dup2 among the file actions gives the child a copy without the
    // flag.
    std::array<int, 2> make_pipe()
    {
        std::array<int, 2> ends {};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
        return ends;
    }

} // namespace

ProcessOutput run_process(std::string const& program, std::vector<std::string> const& arguments,
    std::vector<std::string> const& environment)
{
    std::vector<std::string> command { program };
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto out = make_pipe();
    std::array<int, 2> err {};
    try {
        err = make_pipe();
    } catch (...) {
        ::close(out[0]);
        ::close(out[1]);
        throw;
    }
    pid_t pid = -1;
    try {
        FileActions actions;
        posix_spawn_file_actions_adddup2(actions.get(), out[1], 1);
        posix_spawn_file_actions_adddup2(actions.get(), err[1], 2);
        pid = spawn(command, environment, actions);
    } catch (...) {
        for (int end : { out[0], out[1], err[0], err[1] })
            ::close(end);
        throw;
    }
    ::close(out[1]);
    ::close(err[1]);

    ProcessOutput output { -1, {}, {} };
    std::array<pollfd, 2> streams { { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } } };
    int open_streams = 2;
    std::array<char, 65536> buffer {};
    // Both pipes are served as they fill: reading one to its end first could leave the child
    // blocked on the other once that pipe is full.
    while (open_streams > 0) {
        ::poll(streams.data(), streams.size(), -1);
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            auto count = ::read(streams[i].fd, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR)
                continue;
            // A hang-up can set revents without POLLIN; read then returns 0, which ends the stream
            // here.
            if (count <= 0) {
                ::close(streams[i].fd);
                // poll skips negative descriptors, so the array keeps its size and index 0 stays
                // standard output.
                streams[i].fd = -1;
                --open_streams;
                continue;
            }
            (i == 0 ? output.standard_output : output.standard_error)
                .append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    output.exit_code = exit_code_of(wait_for(pid, 0));
    return output;
}

std::string current_executable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

ChildProcess::ChildProcess(std::vector<std::string> const& command, Options const& options)
{
    std::array<int, 2> output { -1, -1 };
    if (options.pipe_output)
        output = make_pipe();
    try {
        FileActions actions;
        posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
        if (options.pipe_output)
            posix_spawn_file_actions_adddup2(actions.get(), output[1], 1);
        if (!options.log_path.empty()) {
            // With standard output piped, only standard error goes to the log; otherwise the log
            // opens as 1 and is copied to 2, so both share one open file.
            int const log_stream = options.pipe_output ? 2 : 1;
            posix_spawn_file_actions_addopen(
                actions.get(), log_stream, options.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (!options.pipe_output)
                posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
        }
        m_pid = spawn(command, options.environment, actions);
    } catch (...) {
        for (int end : output)
            if (end >= 0)
                ::close(end);
        throw;
    }
    if (options.pipe_output) {
        ::close(output[1]);
        m_output = output[0];
    }
}

ChildProcess::~ChildProcess()
{
    // Closed before the wait, so a child blocked on a full pipe gets a failed write or SIGPIPE
    // instead of staying blocked.
    if (m_output >= 0)
        ::close(m_output);
    stop();
}

void ChildProcess::record(int status)
{
    m_exit_code = exit_code_of(status);
}

bool ChildProcess::ended()
{
    // Once waitpid has reaped the child, its pid may be given to another process, so a stored code
    // means no further waitpid or kill.
    if (!m_exit_code) {
        int status = wait_for(m_pid, WNOHANG);
        if (status >= 0)
            record(status);
    }
    return m_exit_code.has_value();
}

int ChildProcess::stop(int signal)
{
    if (!ended())
        ::kill(m_pid, signal);
    return wait();
}

int ChildProcess::wait()
{
    if (!m_exit_code)
        record(wait_for(m_pid, 0));
    return *m_exit_code;
}

// Looks in m_unread before it looks at the clock, so a buffered line comes back even with a limit
// of 0. If one read brings a, a line feed and b, the call returns a, and b waits there for its own
// line feed.
std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto end = m_unread.find('\n'); end != std::string::npos) {
            auto line = m_unread.substr(0, end);
            m_unread.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_output < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd waiting { m_output, POLLIN, 0 };
        int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 1)
            return std::nullopt;
        std::array<char, 256> buffer {};
        auto count = ::read(m_output, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        m_unread.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

} // namespace vellart::testing
