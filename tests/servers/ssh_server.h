// Real SSH servers and agents for the integration tests: OpenSSH's sshd on 127.0.0.1 with its own
// host keys and configuration (started by tests/servers/private_sshd.py, the one launcher every test,
// benchmark and script shares), an ssh-agent on its own socket, and a throwaway local account for
// password logins. Each fixture owns its process and files and removes them when dropped.
#pragma once

#include "../support/child_process.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellart::testing {

// A private folder removed with everything in it when dropped.
class ScratchFolder
{
public:
    explicit ScratchFolder(std::string const& prefix);
    ~ScratchFolder();
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;
    std::string const& path() const { return m_path; }
    std::string operator/(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a program to its end and fails the test (throws) unless it exits with 0; returns its output.
std::string run_checked(std::string const& program, std::vector<std::string> const& arguments,
    std::vector<std::string> const& environment = {});

// Makes a key pair with ssh-keygen at `path` (and `path`.pub). `type` is "ed25519", "ecdsa" or "rsa".
void generate_key(std::string const& path, std::string const& type, std::string const& passphrase = "");

// `ssh-keygen -lf <public key> -E sha256`'s fingerprint ("SHA256:...").
std::string ssh_keygen_fingerprint(std::string const& public_key_path);

struct SshServerOptions
{
    // Host key types, each "ed25519", "ecdsa" or "rsa"; the server offers the first one the client
    // accepts.
    std::vector<std::string> host_key_types { "ed25519" };
    // Listen on this port (for a second server on the same address); otherwise on a free one.
    std::optional<std::uint16_t> port;
    // Extra configuration lines.
    std::vector<std::string> extra_config;
};

class SshServer
{
public:
    explicit SshServer(SshServerOptions options = {});
    ~SshServer();
    SshServer(SshServer const&) = delete;
    SshServer& operator=(SshServer const&) = delete;

    std::uint16_t port() const { return m_port; }
    // The folder the SFTP session starts in (".").
    std::string const& root() const { return m_root; }
    std::string host_key_path(std::string const& type) const;
    // The account tests sign in with by key: root when the tests run as root, else the current user.
    static std::string login_user();
    // Lets `user` sign in with the key whose public half is at `public_key_path`.
    void authorize(std::string const& user, std::string const& public_key_path) const;
    // Everything the server has logged so far.
    std::string log() const;
    // Waits (bounded) until the log holds `text`; returns whether it does.
    bool wait_for_log(std::string const& text) const;
    // Stops the server and waits for it to end.
    void stop();
    // Ends the server and its connections, as a reboot would, and starts it again on the same port with
    // the same host keys; the log goes on.
    void restart();

private:
    // Starts the launcher in this server's folder, on `port` or a free one; whether sshd greeted.
    bool start_on(std::optional<std::uint16_t> port);
    // What the launcher said: why sshd did not start, with sshd's own log.
    std::string launcher_log() const;

    ScratchFolder m_folder { "vellart-sshd" };
    std::string m_root;
    SshServerOptions m_options;
    std::uint16_t m_port { 0 };
    std::optional<ChildProcess> m_process;
};

// ssh-agent -D on its own socket.
class SshAgent
{
public:
    SshAgent();
    SshAgent(SshAgent const&) = delete;
    SshAgent& operator=(SshAgent const&) = delete;

    std::string const& socket() const { return m_socket; }
    // Adds an unencrypted private key.
    void add(std::string const& private_key_path) const;

private:
    ScratchFolder m_folder { "vellart-agent" };
    std::string m_socket;
    ChildProcess m_process;
};

// A scripted SFTP server (Python's asyncssh) that describes entries named "no-size...", "no-time..."
// and "no-mode..." without their size, times or permissions, which OpenSSH's server always sends.
// Signs in `user` with `password` only.
class SparseSftpServer
{
public:
    SparseSftpServer(std::string user, std::string password);
    SparseSftpServer(SparseSftpServer const&) = delete;
    SparseSftpServer& operator=(SparseSftpServer const&) = delete;

    std::uint16_t port() const { return m_port; }
    // The folder served as "/".
    std::string root() const { return m_folder / "root"; }
    std::string host_key_public_path() const { return m_folder / "host.pub"; }

private:
    ScratchFolder m_folder { "vellart-sparse-sftp" };
    ChildProcess m_process;
    std::uint16_t m_port; // read from the started process
};

// A scripted SFTP server (Python's asyncssh) that signs `user` in by keyboard-interactive only: it asks
// "Password: " (masked), then "Verification code: " (shown as typed), and takes each of `codes` once.
// Counts its sign-ins in its log ("signed in").
class OneTimeCodeServer
{
public:
    OneTimeCodeServer(std::string user, std::string password, std::vector<std::string> const& codes);
    OneTimeCodeServer(OneTimeCodeServer const&) = delete;
    OneTimeCodeServer& operator=(OneTimeCodeServer const&) = delete;

    std::uint16_t port() const { return m_port; }
    // The folder served as "/".
    std::string root() const { return m_folder / "root"; }
    std::string host_key_public_path() const { return m_folder / "host.pub"; }
    std::string log() const;

private:
    ScratchFolder m_folder { "vellart-code-sftp" };
    ChildProcess m_process;
    std::uint16_t m_port; // read from the started process
};

// A local account with a password, created for one test and removed afterwards. Only root can make
// one: `available()` says whether the tests run as root.
class PasswordAccount
{
public:
    explicit PasswordAccount(std::string const& password);
    ~PasswordAccount();
    PasswordAccount(PasswordAccount const&) = delete;
    PasswordAccount& operator=(PasswordAccount const&) = delete;

    static bool available();
    std::string const& name() const { return m_name; }

private:
    std::string m_name;
};

// Sets (or, with nullopt, removes) an environment variable for the lifetime of this object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::string name, std::optional<std::string> const& value);
    ~ScopedEnvironment();
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace vellart::testing
