// Transfers over a session that renews its keys every few hundred kilobytes (sshd's RekeyLimit): each
// key exchange in the middle of a transfer leaves the bytes intact and, in the sanitizer build, leaks
// nothing.
#include "../../servers/ssh_server.h"
#include "../../support/sandbox.h"
#include "transfer_fixture.h"

#include <gtest/gtest.h>

using namespace vellart::testing;
using nlohmann::json;

TEST(Rekeying, TransfersAcrossManyKeyExchangesArriveIntact)
{
    // Both key exchanges OpenSSH's client offers first, each with the cipher it prefers.
    for (char const* kex : { "curve25519-sha256", "ecdh-sha2-nistp256" }) {
        SshServerOptions options;
        options.extra_config = { "RekeyLimit 256K", std::string("KexAlgorithms ") + kex };
        SshServer server(options);
        ScratchFolder keys { "vellart-keys" };
        generate_key(keys / "client", "ed25519");
        server.authorize(SshServer::login_user(), keys / "client.pub");
        Sandbox local;
        TransferCommands commands;
        ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
        json profile { { "host", "127.0.0.1" }, { "port", server.port() },
            { "username", SshServer::login_user() },
            { "expectedFingerprint", ssh_keygen_fingerprint(server.host_key_path("ed25519") + ".pub") },
            { "privateKeyPath", keys / "client" } };

        write_pattern_file(local / "source.bin", std::uint64_t { 3 } * 1024 * 1024, 11);
        auto up = commands.run("upload_file",
            { { "profile", profile }, { "localPath", local / "source.bin" },
                { "remotePath", server.root() + "/uploaded.bin" }, { "overwrite", false } });
        ASSERT_EQ(up.exit_code, 0) << kex << ": " << up.standard_error;
        auto down = commands.run("download_file",
            { { "profile", profile }, { "remotePath", server.root() + "/uploaded.bin" },
                { "localPath", local / "downloaded.bin" }, { "overwrite", false } });
        ASSERT_EQ(down.exit_code, 0) << kex << ": " << down.standard_error;
        EXPECT_TRUE(same_contents(local / "source.bin", local / "downloaded.bin")) << kex;
        EXPECT_TRUE(same_contents(local / "source.bin", server.root() + "/uploaded.bin")) << kex;
    }
}

TEST(Rekeying, AnUploadHeldBackByTheNetworkGoesOnThroughEachKeyExchange)
{
    // Through a relay that passes the client's bytes slowly (tests/servers/throttling_relay.py), the
    // client's socket is full most of the time, so the key exchanges the server starts meet a packet of
    // the client's, its data or the exchange's own, half sent: the one half sent must be finished first,
    // or neither goes on and the upload stops until the time limit.
    SshServerOptions options;
    options.extra_config = { "RekeyLimit 64K" };
    SshServer server(options);
    ScratchFolder keys { "vellart-keys" };
    generate_key(keys / "client", "ed25519");
    server.authorize(SshServer::login_user(), keys / "client.pub");
    ChildProcess relay({ "/usr/bin/python3", source_dir() + "/tests/servers/throttling_relay.py",
                           std::to_string(server.port()), "4000000" },
        { .pipe_output = true });
    auto announced = relay.read_line(std::chrono::seconds(60));
    ASSERT_TRUE(announced && announced->starts_with("PORT ")) << "the relay did not start";
    Sandbox local;
    TransferCommands commands;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
    json profile { { "host", "127.0.0.1" }, { "port", std::stoi(announced->substr(5)) },
        { "username", SshServer::login_user() },
        { "expectedFingerprint", ssh_keygen_fingerprint(server.host_key_path("ed25519") + ".pub") },
        { "privateKeyPath", keys / "client" } };

    write_pattern_file(local / "source.bin", std::uint64_t { 4 } * 1024 * 1024, 13);
    auto up = commands.run("upload_file",
        { { "profile", profile }, { "localPath", local / "source.bin" },
            { "remotePath", server.root() + "/uploaded.bin" }, { "overwrite", false } });
    ASSERT_EQ(up.exit_code, 0) << up.standard_error;
    EXPECT_TRUE(same_contents(local / "source.bin", server.root() + "/uploaded.bin"));
}
