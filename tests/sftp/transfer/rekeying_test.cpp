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

        write_pattern_file(local / "source.bin", 3 * 1024 * 1024, 11);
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
