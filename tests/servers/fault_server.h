// A scriptable SFTP server for fault tests (fault_server.py on Debian's python3-asyncssh): it cuts the
// connection or pauses at chosen points of a transfer so that a test can kill the client or change a
// file at that moment. Also a vellart-cmd run in the background that a test can kill.
#pragma once

#include "../support/child_process.h"
#include "ssh_server.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vellart::testing {

class FaultSftpServer
{
public:
    static constexpr char const* USER = "tester";
    static constexpr char const* PASSWORD = "fault-secret";

    // `without_extensions`: SFTP extensions the server does not offer (e.g. "fsync@openssh.com").
    // `read_limit`: the largest read the server states with "limits@openssh.com" (none: no such
    // extension). `offers_sftp`: false for a server that signs in but refuses the SFTP subsystem.
    explicit FaultSftpServer(std::vector<std::string> const& without_extensions = {},
        std::optional<std::uint64_t> read_limit = std::nullopt, bool offers_sftp = true);
    ~FaultSftpServer();
    FaultSftpServer(FaultSftpServer const&) = delete;
    FaultSftpServer& operator=(FaultSftpServer const&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string const& fingerprint() const { return m_fingerprint; }
    // The folder served as "/".
    std::string root() const { return m_folder / "root"; }
    // A profile that signs in by password with the pin of this server's host key.
    nlohmann::json profile() const;

    // The faults of the next sessions (see fault_server.py); forgets earlier markers.
    void set_faults(nlohmann::json const& faults) const;
    // Waits (bounded) until the server reached `fault`; returns whether it did.
    bool wait_until_reached(std::string const& fault) const;
    // Lets a paused session go on.
    void release(std::string const& fault) const;
    // How many reads started at or past the end of their file so far.
    int reads_past_end() const;
    // How many reads were answered with fewer bytes than asked, before the end of their file.
    int short_answers() const;
    // How many SFTP channels clients opened so far.
    int sftp_channels() const;
    // The largest length a read asked for so far (0: no read yet).
    std::uint64_t largest_read() const;

private:
    std::string read_log() const;
    int read_count(std::string const& name) const;

    ScratchFolder m_folder { "vellart-fault-sftp" };
    std::uint16_t m_port { 0 };
    std::string m_fingerprint;
    std::optional<ChildProcess> m_server;
};

// vellart-cmd <command> <arguments> started in the background.
class BackgroundCommand
{
public:
    BackgroundCommand(std::string const& command, nlohmann::json const& arguments,
        std::vector<std::string> const& environment);
    ~BackgroundCommand();
    BackgroundCommand(BackgroundCommand const&) = delete;
    BackgroundCommand& operator=(BackgroundCommand const&) = delete;

    // SIGKILL unless it has ended, then waits for the end.
    void kill();
    // Waits for the end; the exit status (128 + signal when killed).
    int wait();

private:
    ChildProcess m_process;
};

} // namespace vellart::testing
