// One bit flipped in what the server sends after the key exchange (tests/servers/bit_flip_relay.py, on
// loopback between vellart-cmd and a real sshd that offers one cipher): the command ends at once with the
// library's error, stays small, and a download publishes nothing.
#include "../../servers/ssh_server.h"
#include "../../support/sandbox.h"
#include "transfer_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <regex>
#include <thread>

using namespace vellart::testing;
using nlohmann::json;

namespace {

// A vellart-cmd run watched from outside: its exit status, its standard error, its CPU time and its
// peak resident size (as last seen, every 5 ms). One that grows past a gigabyte is killed at once, so
// that a broken build cannot take the machine's memory.
struct WatchedRun
{
    int exit_code { -1 };
    std::string standard_error;
    double cpu_seconds { 0 };
    long long peak_bytes { 0 };
    bool killed_for_memory { false };
};

// A process's resident size and its peak so far ("VmRSS", "VmHWM" in /proc/<pid>/status), in bytes.
// The peak is read while it runs: what the kernel keeps for an ended child also counts the memory of
// the test program it was spawned from.
struct Residence
{
    long long now { 0 };
    long long peak { 0 };
};

Residence residence_of(pid_t pid)
{
    Residence residence;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            residence.now = std::stoll(line.substr(6)) * 1024;
        if (line.starts_with("VmHWM:"))
            residence.peak = std::stoll(line.substr(6)) * 1024;
    }
    return residence;
}

WatchedRun run_watched(std::string const& command, json const& arguments,
    std::vector<std::string> environment, ScratchFolder const& folder)
{
    constexpr long long MEMORY_GUARD = 1024LL * 1024 * 1024;
    auto error_path = folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> environment_pointers;
    for (auto& entry : environment)
        environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    std::string program = cmd_path();
    std::string serialized = arguments.dump();
    std::string name = command;
    std::array<char*, 4> argv { program.data(), name.data(), serialized.data(), nullptr };
    pid_t pid = -1;
    int spawned
        = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("vellart-cmd did not start");

    WatchedRun run;
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        auto residence = residence_of(pid);
        run.peak_bytes = std::max(run.peak_bytes, residence.peak);
        if (residence.now > MEMORY_GUARD && !run.killed_for_memory) {
            run.killed_for_memory = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.standard_error = read_whole(error_path);
    return run;
}

struct Cipher
{
    char const* name;
    std::vector<std::string> config;
};

std::vector<Cipher> const CIPHERS {
    { "chacha20-poly1305", { "Ciphers chacha20-poly1305@openssh.com" } },
    { "aes128-ctr with hmac-sha2-256", { "Ciphers aes128-ctr", "MACs hmac-sha2-256" } },
};

class TamperedTransport : public ::testing::Test
{
protected:
    // An sshd offering only `cipher`, trusting the test's key, and a relay flipping the bit at `where`.
    struct Route
    {
        Route(Cipher const& cipher, std::string const& where, std::string const& key)
            : server([&] {
                SshServerOptions options;
                options.extra_config = cipher.config;
                return options;
            }())
            , relay({ "/usr/bin/python3", source_dir() + "/tests/servers/bit_flip_relay.py",
                        std::to_string(server.port()), where },
                  { .pipe_output = true })
        {
            server.authorize(SshServer::login_user(), key + ".pub");
            auto announced = relay.read_line(std::chrono::seconds(60));
            if (!announced || !announced->starts_with("PORT "))
                throw std::runtime_error("the relay did not start");
            port = std::stoi(announced->substr(5));
        }

        json profile(std::string const& key) const
        {
            return { { "host", "127.0.0.1" }, { "port", port }, { "username", SshServer::login_user() },
                { "expectedFingerprint", ssh_keygen_fingerprint(server.host_key_path("ed25519") + ".pub") },
                { "privateKeyPath", key } };
        }

        SshServer server;
        ChildProcess relay;
        int port { 0 };
    };

    TamperedTransport() { generate_key(keys / "client", "ed25519"); }

    // Runs the command; checks that it failed with a rendered library error, on its own, within a
    // bounded amount of CPU time and memory.
    void expect_refused(std::string const& command, json const& request, std::string const& label)
    {
        auto run = run_watched(command, request, commands.environment(), keys);
        EXPECT_EQ(run.exit_code, 1) << label << ": " << run.standard_error;
        EXPECT_TRUE(std::regex_search(run.standard_error, std::regex(R"(\[Session\(-[0-9]+\)\] \S)")))
            << label << ": " << run.standard_error;
        // A read that never moves on spun for 20 s and more of CPU time ...
        EXPECT_LT(run.cpu_seconds, 2.0) << label;
        // ... and kept every packet it read, past 3 GB.
        EXPECT_FALSE(run.killed_for_memory) << label;
        EXPECT_LT(run.peak_bytes, 100LL * 1024 * 1024) << label;
    }

    ScratchFolder keys { "vellart-keys" };
    TransferCommands commands;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
};

} // namespace

TEST_F(TamperedTransport, AFlippedBitInTheFirstEncryptedPacketEndsTheSignIn)
{
    for (auto const& cipher : CIPHERS) {
        for (std::string where : { "length", "payload", "tag" }) {
            auto label = std::string(cipher.name) + ", " + where;
            Route route(cipher, where, keys / "client");
            expect_refused(
                "list_remote", { { "profile", route.profile(keys / "client") }, { "path", "." } }, label);
        }
    }
}

TEST_F(TamperedTransport, AFlippedBitDuringADownloadPublishesNothing)
{
    constexpr std::uint64_t SIZE = 4 * 1024 * 1024;
    for (auto const& cipher : CIPHERS) {
        // Half way through the file's bytes on the wire.
        Route route(cipher, std::to_string(SIZE / 2), keys / "client");
        write_pattern_file(route.server.root() + "/remote.bin", SIZE, 7);
        Sandbox local;
        json request { { "profile", route.profile(keys / "client") },
            { "remotePath", route.server.root() + "/remote.bin" }, { "localPath", local / "dest.bin" },
            { "overwrite", false } };
        expect_refused("download_file", request, cipher.name);
        EXPECT_FALSE(std::filesystem::exists(local / "dest.bin")) << cipher.name;
    }
}
