// Servers that send what no well-behaved server sends during the handshake and sign-in
// (tests/servers/hostile_ssh_server.py): the client answers with a message or signs in, and never
// crashes or corrupts its memory.
#include "../servers/ssh_server.h"
#include "../support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vellart::testing;
using nlohmann::json;

namespace {

// hostile_ssh_server.py in `mode`, stopped when dropped.
class HostileSshServer
{
public:
    explicit HostileSshServer(std::string const& mode, std::optional<std::string> authorized_keys = {})
        : m_process(
              [&] {
                  std::filesystem::create_directories(root());
                  std::vector<std::string> command { "/usr/bin/python3", "-W", "ignore",
                      source_dir() + "/tests/servers/hostile_ssh_server.py", mode, root(),
                      host_key_public_path() };
                  if (authorized_keys)
                      command.push_back(*authorized_keys);
                  return command;
              }(),
              { .log_path = m_folder / "server.log", .pipe_output = true })
    {
        auto line = m_process.read_line(std::chrono::seconds(60));
        if (!line)
            throw std::runtime_error("the hostile SSH server did not start");
        m_port = std::stoi(*line);
    }

    std::string root() const { return m_folder / "root"; }
    std::string host_key_public_path() const { return m_folder / "host.pub"; }
    json profile() const
    {
        return { { "host", "127.0.0.1" }, { "port", m_port }, { "username", "tester" },
            { "expectedFingerprint", ssh_keygen_fingerprint(host_key_public_path()) } };
    }

private:
    ScratchFolder m_folder { "vellart-hostile-ssh" };
    ChildProcess m_process;
    int m_port { 0 };
};

} // namespace

TEST(HostileHandshake, AnAuthenticatedPacketTooShortForItsPaddingEndsTheProbeWithAMessage)
{
    // Each length left the decryption a negative number of bytes to move, and the client crashed
    // before showing any host key.
    for (int length : { 1, 2, 3, 4 }) {
        HostileSshServer server("short-packet:" + std::to_string(length));
        auto probe = run_cmd("probe_host_key", { { "profile", server.profile() } });
        EXPECT_EQ(probe.exit_code, 1) << length << ": " << probe.standard_error;
        EXPECT_NE(probe.standard_error.find("[Session(-"), std::string::npos)
            << length << ": " << probe.standard_error;
    }
}

TEST(HostileHandshake, ADiffieHellmanPublicValueOfOneIsRefused)
{
    // With f = 1 the shared secret is 1 whatever the client's exponent, so anyone can read the session;
    // the exchange is otherwise well formed and signed, and the client took it.
    HostileSshServer server("dh-public-value-one");
    auto probe = run_cmd("probe_host_key", { { "profile", server.profile() } });
    EXPECT_EQ(probe.exit_code, 1) << probe.standard_output;
    EXPECT_EQ(
        probe.standard_error, "SSH handshake failed: [Session(-8)] Unable to exchange encryption keys\n");
}

TEST(HostileHandshake, RsaSignInToAServerRepeatingSignatureAlgorithmNames)
{
    // Sized from our own list, the filter of the server's names overflowed its buffer with a server that
    // repeats them; the listing still succeeded, then the process aborted as it freed its memory.
    ScratchFolder keys { "vellart-keys" };
    generate_key(keys / "rsa", "rsa");
    HostileSshServer server("repeated-sig-algs", keys / "rsa.pub");
    std::filesystem::create_directories(server.root() + "/inside");
    SshAgent agent;
    agent.add(keys / "rsa");

    auto with_file = server.profile();
    with_file["privateKeyPath"] = keys / "rsa";
    struct Case
    {
        char const* name;
        json profile;
        std::vector<std::string> environment;
    };
    for (auto const& [name, profile, environment] : std::to_array<Case>({
             { "key file", with_file, { "SSH_AUTH_SOCK=" } },
             { "agent", server.profile(), { "SSH_AUTH_SOCK=" + agent.socket() } },
         })) {
        auto listed = run_cmd("list_remote", { { "profile", profile }, { "path", "/" } }, environment);
        EXPECT_EQ(listed.exit_code, 0) << name << ": " << listed.standard_error;
        EXPECT_NE(listed.standard_output.find("\"inside\""), std::string::npos)
            << name << ": " << listed.standard_output;
    }
}
