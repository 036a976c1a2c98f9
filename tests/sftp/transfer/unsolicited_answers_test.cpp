// A server that answers requests a transfer never made, or answers one twice (the fault server's
// "unsolicited_answers" and "repeated_answers"): the transfer stops with a message instead of keeping
// every such answer, publishes nothing and keeps what it staged for a resume.
#include "../../servers/fault_server.h"
#include "transfer_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vellart::testing;
using nlohmann::json;

TEST(UnsolicitedAnswers, EndTheTransferWithAMessageAndPublishNothing)
{
    constexpr std::uint64_t SIZE = 8 * 1024 * 1024;
    FaultSftpServer server;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
    write_pattern_file(server.root() + "/remote.bin", SIZE, 9);
    struct Case
    {
        char const* fault;
        char const* message;
    };
    for (auto const& [fault, message] : std::to_array<Case>({
             { "unsolicited_answers",
                 "the server answered a request that was never sent or was answered already" },
             { "repeated_answers",
                 "the server answered a request that was never sent or was answered already" },
         })) {
        server.set_faults({ { fault, true } });
        Sandbox local;
        TransferCommands commands;
        auto run = commands.run("download_file",
            { { "profile", server.profile() }, { "remotePath", "/remote.bin" },
                { "localPath", local / "dest.bin" }, { "overwrite", false } });
        EXPECT_EQ(run.exit_code, 1) << fault;
        EXPECT_NE(run.standard_error.find(message), std::string::npos) << fault << ": " << run.standard_error;
        EXPECT_FALSE(std::filesystem::exists(local / "dest.bin")) << fault;
    }
}
