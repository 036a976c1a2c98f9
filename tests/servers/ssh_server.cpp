/*
 * Starts the SSH servers, agent, keys and accounts that tests run against, using the system's own
 * OpenSSH tools and Python scripts. Each server or agent is a child process with its files in a
 * scratch folder, and its constructor returns only once the program has announced its port or
 * created its socket; otherwise it throws with the log. Destructors undo the setup, so a fixture
 * must outlive the clients that use it. SshServer can also stop and come back on the same port
 * with the same folder and options.
 */
#include "ssh_server.h"

#include "../support/sandbox.h"

#ifdef _WIN32
#include "../support/host_programs_win32.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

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
    // The launcher ends its output when sshd does not start (it waits 30 s for each try to greet); this
    // only keeps a launcher that hangs from hanging the test.
    constexpr auto SERVER_START_WAIT = std::chrono::seconds(90);

    // Gives an empty string for a file that is missing, so an error message can be built even when
    // a program never wrote its log.
    std::string read_whole_file(std::string const& path)
    {
        std::ifstream input(path, std::ios::binary);
        std::stringstream contents;
        contents << input.rdbuf();
        return contents.str();
    }

    // The port a scripted server beside this file (Python's asyncssh) listens on: the first line of its
    // output. Stops it and fails with its log (`log_path`) when that does not come.
    std::uint16_t announced_port(ChildProcess& server, std::string const& what, std::string const& log_path)
    {
        auto line = server.read_line(SETUP_WAIT);
        if (!line) {
            // Stopped before the log is read, so that the message holds what the server wrote up
            // to its end.
            server.stop();
            throw std::runtime_error(what + " did not start: " + read_whole_file(log_path));
        }
        return static_cast<std::uint16_t>(std::stoi(*line));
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
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do; what cannot be removed stays behind.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

// Turns a non-zero exit code into an exception that carries the program's standard error. The
// output is returned as printed, with its final line break.
std::string run_checked(std::string const& program, std::vector<std::string> const& arguments,
    std::vector<std::string> const& environment)
{
    auto output = run_process(program, arguments, environment);
    if (output.exit_code != 0)
        throw std::runtime_error(program + " failed: " + output.standard_error);
    return output.standard_output;
}

// An empty passphrase makes an unencrypted key. The public half lands beside it as path + ".pub".
// The path should be new, since ssh-keygen asks before it overwrites a key.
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
    // Extraction stops at blanks: for the line above, bits takes "256" and fingerprint takes
    // "SHA256:abc...".
    line >> bits >> fingerprint;
    return fingerprint;
}

// m_root is built from m_folder, so the class must declare m_folder first.
SshServer::SshServer(SshServerOptions options)
    : m_root(m_folder / "root")
    , m_options(std::move(options))
{
    std::filesystem::create_directories(m_root);
    if (!start_on(m_options.port))
        throw std::runtime_error("sshd did not start:\n" + launcher_log());
}

SshServer::~SshServer()
{
    stop();
}

// Serves both the first start and restart. Without a port no --port is passed, and the launcher's
// first line tells which one is in use.
bool SshServer::start_on(std::optional<std::uint16_t> port)
{
    std::vector<std::string> command { "/usr/bin/python3", source_dir() + "/tests/servers/private_sshd.py",
        "--folder", m_folder.path(), "--sftp-folder", m_root, "--permit-root-login", "yes", "--log-level",
        "DEBUG1" };
    for (auto const& type : m_options.host_key_types) {
        command.emplace_back("--host-key-type");
        command.push_back(type);
    }
    if (port) {
        command.emplace_back("--port");
        command.push_back(std::to_string(*port));
    }
    for (auto const& line : m_options.extra_config) {
        command.emplace_back("--config");
        command.push_back(line);
    }
    m_process.emplace(
        command, ChildProcess::Options { .log_path = m_folder / "launcher.log", .pipe_output = true });
    // "<port> <fingerprint> <host public key>" once the server greets; nothing when it did not start.
    auto ready = m_process->read_line(SERVER_START_WAIT);
    if (!ready) {
        // Drops the launcher, so that one which hangs does not outlive the failed start.
        m_process.reset();
        return false;
    }
    // stoi stops at the first blank, so "40022 SHA256:..." gives 40022.
    m_port = static_cast<std::uint16_t>(std::stoi(*ready));
    return true;
}

std::string SshServer::launcher_log() const
{
    return read_whole_file(m_folder / "launcher.log");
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
    // PasswordAccount::available compares this result with "root".
    if (::geteuid() == 0)
        return "root";
    passwd const* entry = ::getpwuid(::geteuid());
    if (entry == nullptr)
        throw std::runtime_error("the current user has no name");
    // getpwuid's entry lies in storage that a later call may overwrite; the returned string is a
    // copy.
    return entry->pw_name;
#endif
}

void SshServer::authorize(std::string const& user, std::string const& public_key_path) const
{
    auto path = m_folder / ("authorized_keys/" + user);
    // Appending lets one user hold several keys, each on its own line because ssh-keygen ends a
    // public key file with a line break.
    std::ofstream(path, std::ios::app) << read_whole_file(public_key_path);
    using std::filesystem::perms;
    // Mode 0644: with its usual StrictModes, sshd ignores an authorized_keys file that group or
    // others can write to.
    std::filesystem::permissions(
        path, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

std::string SshServer::log() const
{
    return read_whole_file(m_folder / "sshd.log");
}

// Searches the whole log each time, so text written before the call counts too. To wait for a
// second occurrence, a test needs text that differs from the first.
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

void SshServer::restart()
{
    // As a server that reboots: its connections end too (a stopped sshd leaves its sessions running).
    // Windows has no SIGHUP: there the server stops, and its sessions run on until their clients leave.
#ifndef _WIN32
    if (m_process)
        m_process->stop(SIGHUP);
#endif
    // The old process must let go of the port before start_on asks for the same one.
    stop();
    // Uses m_port, not m_options.port, which is empty when the test asked for no particular port;
    // clients find the server where they left it.
    if (!start_on(m_port))
        throw std::runtime_error("sshd did not start again:\n" + launcher_log());
}

// With -D the agent stays in the foreground, so the child process is the agent itself and ended()
// tells of its death. m_socket must be declared before m_process, whose arguments use it.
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
    // The variable is set for this one ssh-add run only; the test's own environment keeps its
    // value.
    run_checked("/usr/bin/ssh-add", { "-q", private_key_path }, { "SSH_AUTH_SOCK=" + m_socket });
}

// The lambda creates the served folder before the process that needs it starts. m_port must be
// declared after m_process, because it is read from that process's output.
SparseSftpServer::SparseSftpServer(std::string user, std::string password)
    : m_process(
          [&] {
              std::filesystem::create_directories(root());
              return std::vector<std::string> { "/usr/bin/python3", "-W", "ignore",
                  source_dir() + "/tests/servers/sparse_sftp_server.py", root(), std::move(user),
                  std::move(password), host_key_public_path() };
          }(),
          { .log_path = m_folder / "server.log", .pipe_output = true })
    , m_port(announced_port(m_process, "the scripted SFTP server", m_folder / "server.log"))
{
}

OneTimeCodeServer::OneTimeCodeServer(
    std::string user, std::string password, std::vector<std::string> const& codes)
    : m_process(
          [&] {
              std::filesystem::create_directories(root());
              std::string joined;
              // Codes "111" and "222" become the single argument "111,222", so a code must not
              // contain a comma.
              for (auto const& code : codes)
                  joined += (joined.empty() ? "" : ",") + code;
              return std::vector<std::string> { "/usr/bin/python3", "-W", "ignore",
                  source_dir() + "/tests/servers/one_time_code_server.py", root(), std::move(user),
                  std::move(password), joined, host_key_public_path() };
          }(),
          { .log_path = m_folder / "server.log", .pipe_output = true })
    , m_port(announced_port(m_process, "the one-time-code server", m_folder / "server.log"))
{
}

std::string OneTimeCodeServer::log() const
{
    return read_whole_file(m_folder / "server.log");
}

// Adds a real account to the machine, which takes root: check available() first. The random name,
// such as "vlt" and eight letters, keeps clear of accounts left by other runs.
PasswordAccount::PasswordAccount(std::string const& password)
    : m_name("vlt" + random_letters(8))
{
    auto hash = run_checked("/usr/bin/openssl", { "passwd", "-6", password });
    // useradd stores the text after -p as it stands, so a line break left from openssl would spoil
    // the hash.
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
        hash.pop_back();
    // No home folder: the SFTP session starts in the server's own folder. The shell must exist for
    // sshd to let the account in; internal-sftp never runs it.
    run_checked("/usr/sbin/useradd", { "-M", "-d", "/nonexistent", "-s", "/bin/sh", "-p", hash, m_name });
}

PasswordAccount::~PasswordAccount()
{
    // Uses run_process, not run_checked, so a failing userdel does not throw out of the
    // destructor.
    run_process("/usr/sbin/userdel", { m_name });
}

bool PasswordAccount::available()
{
    return SshServer::login_user() == "root";
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> const& value)
    : m_name(std::move(name))
{
    // Copied before the change below, which may invalidate getenv's pointer. A variable that was
    // unset leaves m_previous without a value, distinct from one set to an empty string.
    if (char const* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    set_environment(m_name, value);
}

// Scopes for the same variable must end in reverse order, or an inner value is put back last. The
// environment belongs to the whole process, so other threads see the change as well.
ScopedEnvironment::~ScopedEnvironment()
{
    set_environment(m_name, m_previous);
}

} // namespace vellart::testing
