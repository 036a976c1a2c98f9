// The Linux programs a Windows test starts under Wine (sshd, ssh-keygen, minisign, the Python test
// servers) run on the host through tests/servers/host_programs.py, which scripts/test.d/windows.sh
// starts and names in VELLART_TEST_HOST_PORT (with the run's secret in VELLART_TEST_HOST_TOKEN, which
// every connection's first request carries): a Windows process under Wine can start a Linux program but
// never wait for it or read its output. Only the Windows form of the tests' process support uses this.
#pragma once

#include "child_process.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vellart::testing {

// Whether `program` is a Linux program (an absolute path of the host, not a Windows program). Starting
// one throws when the host's service is not there.
bool runs_on_host(std::string const& program);

// Runs `command` on the host to its end. Throws when it cannot be started.
ProcessOutput run_on_host(
    std::vector<std::string> const& command, std::vector<std::string> const& environment);

// The name of the account the host's programs run as.
std::string host_user();

// One program running on the host in the background, killed there when this object goes.
class HostProgram
{
public:
    HostProgram(std::vector<std::string> const& command, ChildProcess::Options const& options);
    ~HostProgram();
    HostProgram(HostProgram const&) = delete;
    HostProgram& operator=(HostProgram const&) = delete;

    std::optional<int> ended();
    int stop(int signal);
    int wait();
    std::optional<std::string> read_line(std::chrono::milliseconds limit);

private:
    nlohmann::json ask(nlohmann::json const& request);
    std::uintptr_t m_socket; // SOCKET
    std::string m_unread;
};

} // namespace vellart::testing
