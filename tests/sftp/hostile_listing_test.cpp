// Listings from a server that sends what no real folder holds: names that would point outside the
// folder, more entries than any folder has, and answers larger than any listing.
#include "../servers/fault_server.h"
#include "../support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vellart::testing;
using nlohmann::json;
using namespace std::string_literals;

namespace {

class HostileListing : public ::testing::Test
{
protected:
    ProcessOutput list(std::string const& path) const
    {
        return run_cmd("list_remote", { { "profile", server.profile() }, { "path", path } });
    }

    FaultSftpServer server;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
};

} // namespace

TEST_F(HostileListing, NamesWithASlashOrANulAreLeftOut)
{
    std::ofstream(server.root() + "/real.txt") << "x";
    server.set_faults({ { "extra_names",
        { "../../.config/autostart/evil.desktop", "sub/name", "/absolute", "nul\0name"s, "fine" } } });
    auto output = list("/");
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    std::vector<std::string> names;
    for (auto const& row : json::parse(output.standard_output))
        names.push_back(row["name"]);
    EXPECT_EQ(names, (std::vector<std::string> { "fine", "real.txt" }));
}

TEST_F(HostileListing, AListingStopsAtItsEntryLimit)
{
    server.set_faults({ { "listing_entries", 100'001 } });
    auto output = list("/");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_EQ(output.standard_error,
        "remote list failed: the folder holds more than 100000 entries, far more than any real folder; "
        "this program lists at most that many\n");
}

TEST_F(HostileListing, AServerThatClosesTheFileTransferChannelIsReportedAsRefusing)
{
    server.set_faults({ { "refuse_sftp", true } });
    EXPECT_EQ(list("/").standard_error,
        "The server refused the file-transfer session. It may limit how many sessions a user can have.\n");
}

TEST_F(HostileListing, AnAnswerAnnouncingMoreThanAnyListingHoldsIsRefusedAtOnce)
{
    // The answer announces 1 GiB and sends 1 MiB of it: the client took it, allocated the gigabyte and
    // waited for the rest until its time limit. Both ways of reading a folder meet it.
    std::filesystem::create_directories(server.root() + "/folder");
    server.set_faults({ { "oversized_listing", 1024 * 1024 } });
    for (std::string command : { "list_remote", "count_remote" }) {
        auto output = run_cmd(command, { { "profile", server.profile() }, { "path", "/folder" } });
        EXPECT_EQ(output.exit_code, 1) << command;
        EXPECT_NE(output.standard_error.find("SFTP readdir packet too large"), std::string::npos)
            << command << ": " << output.standard_error;
    }
}
