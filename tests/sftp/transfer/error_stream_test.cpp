// A server that writes to the SFTP channel's error stream while it serves (the fault server's
// "stderr_per_block", as a login script that prints to it would): no SFTP client reads that stream, and
// its bytes must not take the window the answers need. Transfers complete intact.
#include "../../servers/fault_server.h"
#include "transfer_fixture.h"

#include <gtest/gtest.h>

using namespace vellart::testing;

TEST(ErrorStream, TransfersCompleteWhileTheServerWritesToTheErrorStream)
{
    // 64 KiB of error text with each block read or written: the unread text filled the channels'
    // windows after a few megabytes, the answers stopped, and the transfer ended at the time limit.
    constexpr std::uint64_t SIZE = std::uint64_t { 16 } * 1024 * 1024;
    FaultSftpServer server;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
    server.set_faults({ { "stderr_per_block", 64 * 1024 } });
    Sandbox local;
    TransferCommands commands;
    write_pattern_file(server.root() + "/remote.bin", SIZE, 5);
    write_pattern_file(local / "local.bin", SIZE, 6);

    auto down = commands.run("download_file",
        { { "profile", server.profile() }, { "remotePath", "/remote.bin" },
            { "localPath", local / "downloaded.bin" }, { "overwrite", false } });
    ASSERT_EQ(down.exit_code, 0) << down.standard_error;
    EXPECT_TRUE(same_contents(server.root() + "/remote.bin", local / "downloaded.bin"));

    auto up = commands.run("upload_file",
        { { "profile", server.profile() }, { "localPath", local / "local.bin" },
            { "remotePath", "/uploaded.bin" }, { "overwrite", false } });
    ASSERT_EQ(up.exit_code, 0) << up.standard_error;
    EXPECT_TRUE(same_contents(local / "local.bin", server.root() + "/uploaded.bin"));
}
