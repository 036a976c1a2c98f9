#include "ssh_server.h"

#include "../support/sandbox.h"

#include <platform/network.h>

#ifdef _WIN32
#include "../support/host_programs_win32.h"

#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vellart::testing {

namespace {

    // Setup waits (server start, agent socket, log lines) are bounded so that a broken fixture fails
    // the test instead of hanging it; no test asserts how long anything took.
    constexpr auto SETUP_WAIT = std::chrono::seconds(15);

#ifdef _WIN32
    // Under Wine the host's service answers: the port is free in the one network both sides share.
    std::uint16_t free_loopback_port()
    {
        return host_free_port();
    }
#else
    std::uint16_t free_loopback_port()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            throw std::runtime_error("no free port");
        }
        ::close(fd);
        return ntohs(address.sin_port);
    }

#endif

    // Whether something on 127.0.0.1:`port` greets with an SSH banner.
    bool answers_with_banner(std::uint16_t port)
    {
        constexpr auto LIMIT = std::chrono::milliseconds(2000);
        auto addresses = resolve_tcp_addresses("127.0.0.1", port);
        if (!addresses || addresses->empty())
            return false;
        auto socket = connect_tcp(addresses->front(), LIMIT);
        if (!socket || !set_socket_io_limits(*socket, LIMIT))
            return false;
        std::array<char, 64> banner {};
        auto count = ::recv(socket->native(), banner.data(), static_cast<int>(banner.size()), 0);
        return count >= 8 && std::string_view(banner.data(), 8) == "SSH-2.0-";
    }

    std::string read_whole_file(std::string const& path)
    {
        std::ifstream input(path, std::ios::binary);
        std::stringstream contents;
        contents << input.rdbuf();
        return contents.str();
    }

    std::string random_letters(std::size_t count)
    {
        std::random_device device;
        std::uniform_int_distribution<int> letter('a', 'z');
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += static_cast<char>(letter(device));
        return text;
    }

} // namespace

ScratchFolder::ScratchFolder(std::string const& prefix)
    : m_path(make_temporary_folder(prefix))
{
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string run_checked(std::string const& program, std::vector<std::string> const& arguments,
    std::vector<std::string> const& environment)
{
    auto output = run_process(program, arguments, environment);
    if (output.exit_code != 0)
        throw std::runtime_error(program + " failed: " + output.standard_error);
    return output.standard_output;
}

void generate_key(std::string const& path, std::string const& type, std::string const& passphrase)
{
    std::vector<std::string> arguments { "-q", "-t", type, "-N", passphrase, "-C", "vellart-test", "-f",
        path };
    if (type == "rsa") {
        arguments.emplace_back("-b");
        arguments.emplace_back("2048");
    }
    run_checked("/usr/bin/ssh-keygen", arguments);
}

std::string ssh_keygen_fingerprint(std::string const& public_key_path)
{
    // "256 SHA256:abc... comment (ED25519)"
    std::istringstream line(run_checked("/usr/bin/ssh-keygen", { "-lf", public_key_path, "-E", "sha256" }));
    std::string bits;
    std::string fingerprint;
    line >> bits >> fingerprint;
    return fingerprint;
}

SshServer::SshServer(SshServerOptions options)
    : m_root(m_folder / "root")
    , m_options(std::move(options))
{
    std::filesystem::create_directories(m_root);
    std::filesystem::create_directories(m_folder / "authorized_keys");
    // sshd reads an account's authorized keys with that account's rights: another local account (the
    // password account) must be able to reach them. The host keys stay owner-only.
    for (auto const& folder : { m_folder.path(), m_folder / "authorized_keys" })
        std::filesystem::permissions(folder,
            std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                | std::filesystem::perms::others_exec);
    for (auto const& type : m_options.host_key_types)
        generate_key(host_key_path(type), type);
    // sshd running as root refuses to start without its privilege separation folder (under Wine, the
    // host's script made it).
#ifndef _WIN32
    if (::geteuid() == 0)
        std::filesystem::create_directories("/run/sshd");
#endif

    for (int attempt = 0; attempt < 5; ++attempt) {
        if (start_on(m_options.port.value_or(free_loopback_port())))
            return;
        if (m_options.port)
            break;
    }
    throw std::runtime_error("sshd did not start:\n" + log());
}

SshServer::~SshServer()
{
    stop();
}

bool SshServer::start_on(std::uint16_t port)
{
    m_port = port;
    std::ofstream config(m_folder / "sshd_config");
    config << "ListenAddress 127.0.0.1\n"
           << "Port " << port << "\n";
    for (auto const& type : m_options.host_key_types)
        config << "HostKey " << host_key_path(type) << "\n";
    config << "PidFile " << (m_folder / "sshd.pid") << "\n"
           << "AuthorizedKeysFile " << (m_folder / "authorized_keys") << "/%u\n"
           << "StrictModes no\n"
           << "UsePAM no\n"
           << "PermitRootLogin yes\n"
           << "PasswordAuthentication yes\n"
           << "KbdInteractiveAuthentication no\n"
           << "MaxAuthTries 10\n"
           << "Subsystem sftp internal-sftp -d " << m_root << "\n"
           << "LogLevel DEBUG1\n";
    for (auto const& line : m_options.extra_config)
        config << line << "\n";
    config.close();

    m_process.emplace(
        std::vector<std::string> { "/usr/sbin/sshd", "-D", "-e", "-f", m_folder / "sshd_config" },
        ChildProcess::Options { .log_path = m_folder / "sshd.log" });
    auto deadline = std::chrono::steady_clock::now() + SETUP_WAIT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_process->ended()) {
            m_process.reset();
            return false;
        }
        if (answers_with_banner(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

std::string SshServer::host_key_path(std::string const& type) const
{
    return m_folder / ("host_" + type);
}

std::string SshServer::login_user()
{
#ifdef _WIN32
    static std::string const user = host_user();
    return user;
#else
    if (::geteuid() == 0)
        return "root";
    passwd const* entry = ::getpwuid(::geteuid());
    if (entry == nullptr)
        throw std::runtime_error("the current user has no name");
    return entry->pw_name;
#endif
}

void SshServer::authorize(std::string const& user, std::string const& public_key_path) const
{
    auto path = m_folder / ("authorized_keys/" + user);
    std::ofstream(path, std::ios::app) << read_whole_file(public_key_path);
    using std::filesystem::perms;
    std::filesystem::permissions(
        path, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

std::string SshServer::log() const
{
    return read_whole_file(m_folder / "sshd.log");
}

bool SshServer::wait_for_log(std::string const& text) const
{
    auto deadline = std::chrono::steady_clock::now() + SETUP_WAIT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (log().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SshServer::stop()
{
    m_process.reset();
}

#ifndef _WIN32
namespace {

    // Every process `pid` started, and theirs, as the kernel lists them.
    void collect_descendants(pid_t pid, std::vector<pid_t>& found)
    {
        std::error_code ignored;
        for (auto const& task :
            std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
            std::ifstream children(task.path() / "children");
            pid_t child = 0;
            while (children >> child) {
                found.push_back(child);
                collect_descendants(child, found);
            }
        }
    }

} // namespace
#endif

void SshServer::restart()
{
#ifndef _WIN32
    // As a server that reboots: its connections end too (a stopped sshd leaves its sessions running).
    std::vector<pid_t> sessions;
    pid_t listener = 0;
    if (std::ifstream(m_folder / "sshd.pid") >> listener)
        collect_descendants(listener, sessions);
    for (auto session : sessions)
        ::kill(session, SIGTERM);
#endif
    stop();
    if (!start_on(m_port))
        throw std::runtime_error("sshd did not start again:\n" + log());
}

SshAgent::SshAgent()
    : m_socket(m_folder / "agent.sock")
    , m_process({ "/usr/bin/ssh-agent", "-D", "-a", m_socket }, { .log_path = m_folder / "agent.log" })
{
    auto deadline = std::chrono::steady_clock::now() + SETUP_WAIT;
    while (!std::filesystem::exists(m_socket)) {
        if (std::chrono::steady_clock::now() > deadline || m_process.ended())
            throw std::runtime_error("ssh-agent did not start: " + read_whole_file(m_folder / "agent.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SshAgent::add(std::string const& private_key_path) const
{
    run_checked("/usr/bin/ssh-add", { "-q", private_key_path }, { "SSH_AUTH_SOCK=" + m_socket });
}

SparseSftpServer::SparseSftpServer(std::string user, std::string password)
    : m_process(
          [&] {
              std::filesystem::create_directories(root());
              return std::vector<std::string> { "/usr/bin/python3", "-W", "ignore",
                  source_dir() + "/tests/servers/sparse_sftp_server.py", root(), std::move(user),
                  std::move(password), host_key_public_path() };
          }(),
          { .log_path = m_folder / "server.log", .pipe_output = true })
{
    // The first line of its output is the port it listens on.
    auto line = m_process.read_line(SETUP_WAIT);
    if (!line) {
        m_process.stop();
        throw std::runtime_error(
            "the scripted SFTP server did not start: " + read_whole_file(m_folder / "server.log"));
    }
    m_port = static_cast<std::uint16_t>(std::stoi(*line));
}

OneTimeCodeServer::OneTimeCodeServer(
    std::string user, std::string password, std::vector<std::string> const& codes)
    : m_process(
          [&] {
              std::filesystem::create_directories(root());
              std::string joined;
              for (auto const& code : codes)
                  joined += (joined.empty() ? "" : ",") + code;
              return std::vector<std::string> { "/usr/bin/python3", "-W", "ignore",
                  source_dir() + "/tests/servers/one_time_code_server.py", root(), std::move(user),
                  std::move(password), joined, host_key_public_path() };
          }(),
          { .log_path = m_folder / "server.log", .pipe_output = true })
{
    auto line = m_process.read_line(SETUP_WAIT);
    if (!line) {
        m_process.stop();
        throw std::runtime_error("the one-time-code server did not start: " + log());
    }
    m_port = static_cast<std::uint16_t>(std::stoi(*line));
}

std::string OneTimeCodeServer::log() const
{
    return read_whole_file(m_folder / "server.log");
}

PasswordAccount::PasswordAccount(std::string const& password)
    : m_name("vlt" + random_letters(8))
{
    auto hash = run_checked("/usr/bin/openssl", { "passwd", "-6", password });
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
        hash.pop_back();
    // No home folder: the SFTP session starts in the server's own folder. The shell must exist for
    // sshd to let the account in; internal-sftp never runs it.
    run_checked("/usr/sbin/useradd", { "-M", "-d", "/nonexistent", "-s", "/bin/sh", "-p", hash, m_name });
}

PasswordAccount::~PasswordAccount()
{
    run_process("/usr/sbin/userdel", { m_name });
}

bool PasswordAccount::available()
{
    return SshServer::login_user() == "root";
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> const& value)
    : m_name(std::move(name))
{
    if (char const* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    set_environment(m_name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    set_environment(m_name, m_previous);
}

} // namespace vellart::testing
