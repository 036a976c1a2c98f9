#include "fault_server.h"

#include "../support/sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vellart::testing {

namespace {

    constexpr auto WAIT_LIMIT = std::chrono::seconds(60);
    constexpr auto POLL_INTERVAL = std::chrono::milliseconds(10);

    pid_t spawn(std::vector<std::string> const& arguments, std::vector<std::string> const& extra_environment,
        std::string const& log_path)
    {
        std::vector<std::string> environment_strings;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment_strings.emplace_back(*entry);
        for (auto const& extra : extra_environment) {
            auto name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(environment_strings, [&](std::string const& s) { return s.starts_with(name); });
            environment_strings.push_back(extra);
        }
        std::vector<char*> argv;
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment_strings)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("cannot start " + arguments[0]);
        return pid;
    }

    bool wait_for_file(std::string const& path)
    {
        auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (!std::filesystem::exists(path)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
        return true;
    }

    void stop_process(pid_t pid)
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

} // namespace

FaultSftpServer::FaultSftpServer(std::vector<std::string> const& without_extensions)
{
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(m_folder / "state");
    std::vector<std::string> arguments { "/usr/bin/python3", "-W", "ignore",
        source_dir() + "/tests/servers/fault_server.py", m_folder / "state", root(), USER, PASSWORD };
    for (auto const& extension : without_extensions)
        arguments.push_back("--without=" + extension);
    m_pid = spawn(arguments, {}, m_folder / "server.log");
    auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!std::filesystem::exists(m_folder / "state/ready.json")) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline) {
            stop_process(m_pid);
            throw std::runtime_error("the fault SFTP server did not start: " + read_log());
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    auto ready = nlohmann::json::parse(std::ifstream(m_folder / "state/ready.json"));
    m_port = ready.at("port").get<std::uint16_t>();
    m_fingerprint = ready.at("fingerprint").get<std::string>();
}

std::string FaultSftpServer::read_log() const
{
    std::ifstream log(m_folder / "server.log");
    return { std::istreambuf_iterator<char>(log), {} };
}

FaultSftpServer::~FaultSftpServer()
{
    stop_process(m_pid);
}

nlohmann::json FaultSftpServer::profile() const
{
    return { { "host", "127.0.0.1" }, { "port", m_port }, { "username", USER },
        { "expectedFingerprint", m_fingerprint }, { "password", PASSWORD } };
}

void FaultSftpServer::set_faults(nlohmann::json const& faults) const
{
    for (auto const& entry : std::filesystem::directory_iterator(m_folder / "state")) {
        auto name = entry.path().filename().string();
        if (name.starts_with("reached-") || name.starts_with("release-"))
            std::filesystem::remove(entry.path());
    }
    std::ofstream(m_folder / "state/faults.json") << faults.dump();
}

bool FaultSftpServer::wait_until_reached(std::string const& fault) const
{
    return wait_for_file(m_folder / ("state/reached-" + fault));
}

void FaultSftpServer::release(std::string const& fault) const
{
    std::ofstream(m_folder / ("state/release-" + fault)) << "1";
}

int FaultSftpServer::reads_past_end() const
{
    std::ifstream count(m_folder / "state/reads-past-end");
    int reads = 0;
    count >> reads;
    return reads;
}

BackgroundCommand::BackgroundCommand(
    std::string const& command, nlohmann::json const& arguments, std::vector<std::string> const& environment)
    : m_pid(spawn({ cmd_path(), command, arguments.dump() }, environment, "/dev/null"))
{
}

BackgroundCommand::~BackgroundCommand()
{
    if (m_status < 0)
        kill();
}

void BackgroundCommand::kill()
{
    ::kill(m_pid, SIGKILL);
    wait();
}

int BackgroundCommand::wait()
{
    if (m_status >= 0)
        return m_status;
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

} // namespace vellart::testing
