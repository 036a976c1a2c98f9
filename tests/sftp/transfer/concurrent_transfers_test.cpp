// Batches of small files with several items in flight at once over one session, both ways, against the
// fault server: answers out of order or short, one name refused, a connection cut, a killed batch, and
// answers the client never asked for. Whatever happens, every item ends as a single transfer would:
// published with exactly its source's bytes, or with its message and its checkpoint kept for a resume.
#include "../../servers/fault_server.h"
#include "transfer_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace vellart::testing;
using nlohmann::json;

namespace {

class ConcurrentTransfers : public ::testing::TestWithParam<std::string>
{
protected:
    static constexpr int COUNT = 40;
    static constexpr std::uint64_t LARGEST = 200 * 1024; // several write and read requests

    ConcurrentTransfers()
    {
        for (int i = 0; i < COUNT; ++i) {
            write_pattern_file(local / name(i), size(i), static_cast<unsigned>(i + 3));
            // A download's sources, in the folders an upload sends them to.
            std::filesystem::create_directories(server.root() + "/from/" + folder_of(i));
            write_pattern_file(server.root() + "/from/" + folder_of(i) + "/" + name(i), size(i),
                static_cast<unsigned>(i + 3));
        }
    }

    bool upload() const { return GetParam() == "upload"; }
    static std::uint64_t size(int i)
    {
        if (i == 0)
            return 0;
        if (i == 1)
            return LARGEST;
        return static_cast<std::uint64_t>(i) * 1777 % 70'000;
    }
    static std::string name(int i) { return "small-" + std::to_string(i) + ".bin"; }
    // IDs whose lock groups (their first two characters) differ, as random ones do.
    static std::string id(int i)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%02x%06d-0000-4000-8000-000000000000", (i * 41 + 7) % 256, i);
        return text;
    }
    // Item `i` goes to /up/<folder_of(i)>/ on the server, or comes from /from/<folder_of(i)>/ to
    // down/<folder_of(i)>/ here.
    std::string folder_of(int i) const
    {
        if (i == refused)
            return "refused";
        // Appended rather than `"f" + std::to_string(...)`, on which GCC 12 at -O3 gives a false -Wrestrict.
        std::string folder = "f";
        folder += std::to_string(i % 3);
        return folder;
    }
    std::string remote_path(int i) const
    {
        return (upload() ? "/up/" : "/from/") + folder_of(i) + "/" + name(i);
    }
    std::string local_path(int i) const
    {
        return upload() ? local / name(i) : local / ("down/" + folder_of(i) + "/" + name(i));
    }
    std::string destination(int i) const { return upload() ? server.root() + remote_path(i) : local_path(i); }
    std::string source(int i) const { return upload() ? local_path(i) : server.root() + remote_path(i); }
    bool published(int i) const { return std::filesystem::exists(destination(i)); }
    bool equal(int i) const { return same_contents(destination(i), source(i)); }
    std::string destination_folder(int folder) const
    {
        return upload() ? server.root() + "/up/f" + std::to_string(folder)
                        : local / ("down/f" + std::to_string(folder));
    }

    json request(std::vector<int> const& which) const
    {
        json items = json::array();
        std::set<std::string> folders;
        for (int i : which) {
            items.push_back({ { "localPath", local_path(i) }, { "remotePath", remote_path(i) },
                { "overwrite", false }, { "transferId", id(i) } });
            folders.insert(upload() ? "/up/" + folder_of(i) : local / ("down/" + folder_of(i)));
        }
        return { { "profile", server.profile() }, { "direction", GetParam() }, { "items", items },
            { "folders", json(folders) } };
    }
    static std::vector<int> all()
    {
        std::vector<int> every;
        for (int i = 0; i < COUNT; ++i)
            every.push_back(i);
        return every;
    }

    // The batch's answer per item. From its events: the most items that were in flight together, and
    // the items that started over (began a second "preparing" pass: the ordinary run took them on).
    json run(std::vector<int> const& which)
    {
        auto output = commands.run("transfer_batch", request(which));
        EXPECT_EQ(output.exit_code, 0) << output.standard_error;
        in_flight = 0;
        started_over.clear();
        std::map<std::string, std::string> phase;
        std::set<std::string> running;
        std::istringstream lines(output.standard_error);
        for (std::string line; std::getline(lines, line);) {
            auto event = json::parse(line, nullptr, false);
            if (!event.is_object())
                continue;
            auto transfer_id = event["payload"].value("transferId", "");
            if (event.value("event", "") == "vellart-transfer-progress") {
                running.insert(transfer_id);
                auto now = event["payload"].value("phase", "");
                auto before = phase.find(transfer_id);
                if (before != phase.end() && before->second != "preparing" && now == "preparing")
                    started_over.insert(transfer_id);
                phase[transfer_id] = now;
            } else if (event.value("event", "") == "vellart-transfer-ended")
                running.erase(transfer_id);
            in_flight = std::max(in_flight, running.size());
        }
        return output.exit_code == 0 ? json::parse(output.standard_output)["items"] : json::array();
    }

    // Every item of the answer either published exactly its source, or failed with a message, kept its
    // checkpoint and published nothing. The failed ones.
    std::vector<int> check_each(json const& items, std::vector<int> const& which) const
    {
        std::vector<int> failed;
        EXPECT_EQ(items.size(), which.size());
        for (std::size_t k = 0; k < items.size() && k < which.size(); ++k) {
            int i = which[k];
            SCOPED_TRACE(name(i));
            EXPECT_EQ(items[k]["transferId"], id(i));
            if (items[k]["message"].is_null()) {
                EXPECT_TRUE(equal(i));
                EXPECT_EQ(items[k]["outcome"]["bytes"], size(i));
            } else {
                EXPECT_TRUE(items[k]["message"].is_string());
                EXPECT_FALSE(published(i));
                failed.push_back(i);
            }
        }
        return failed;
    }

    void expect_clean() const
    {
        EXPECT_TRUE(commands.journals().empty());
        for (int folder = 0; folder < 3; ++folder)
            EXPECT_TRUE(staging_files(destination_folder(folder)).empty());
    }

    FaultSftpServer server;
    TransferCommands commands;
    Sandbox local;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
    int refused { -1 };
    std::size_t in_flight { 0 };
    std::set<std::string> started_over;
};

} // namespace

TEST_P(ConcurrentTransfers, ServersThatAnswerOutOfOrderOrShortGetEveryFileExactly)
{
    for (auto const& faults : { json::object(), json { { "swapped_answers", true } },
             json { { "short_reads", 3000 } }, json { { "read_caps", { 65536, 700, 20000 } } } }) {
        SCOPED_TRACE(faults.dump());
        std::filesystem::remove_all(server.root() + "/up");
        std::filesystem::remove_all(local / "down");
        server.set_faults(faults);
        auto const reads_at_end = server.reads_past_end();
        auto items = run(all());
        // One read at the end of each file, as each is read once (a download's source, an upload's
        // read-back): none was left to the ordinary run, which reads the file again.
        EXPECT_EQ(server.reads_past_end() - reads_at_end, COUNT);
        EXPECT_TRUE(check_each(items, all()).empty());
        EXPECT_GT(in_flight, 1U) << "several items in flight at once";
        EXPECT_TRUE(started_over.empty()) << "each item in one run";
        expect_clean();
    }
}

TEST_P(ConcurrentTransfers, ARefusedNameFailsThatItemAloneWithItsOwnMessage)
{
    refused = 7;
    std::filesystem::create_directories(server.root() + "/from/refused");
    write_pattern_file(server.root() + "/from/refused/" + name(refused), size(refused), refused + 3);
    server.set_faults({ { "refuse_open", "/refused/" } });
    auto items = run(all());
    EXPECT_EQ(check_each(items, all()), std::vector<int> { refused });
    // The message a single transfer gives for the refused open (of the staging file, or of the source).
    auto const expected = upload() ? "Could not open the private remote staging file" : "[SFTP(4)]";
    EXPECT_NE(items[refused]["message"].get<std::string>().find(expected), std::string::npos)
        << items[refused];
    EXPECT_GT(in_flight, 1U);
    for (auto const& again : started_over)
        EXPECT_EQ(again, id(refused)) << "only the refused one is left to the ordinary run";
    // An upload's checkpoint stays for a resume, as a single transfer's does; the others left none.
    EXPECT_EQ(commands.journals(),
        upload() ? std::vector<std::string> { id(refused) + ".json" } : std::vector<std::string> {});

    server.set_faults(json::object());
    auto again = run({ refused });
    EXPECT_TRUE(check_each(again, { refused }).empty());
    expect_clean();
}

TEST_P(ConcurrentTransfers, AConnectionCutAmongManyItemsLeavesEachPublishedOrResumable)
{
    std::uint64_t total = 0;
    for (int i = 0; i < COUNT; ++i)
        total += size(i);
    server.set_faults({ { upload() ? "drop_after_written" : "drop_after_read", total / 2 } });
    auto items = run(all());
    auto failed = check_each(items, all());
    EXPECT_FALSE(failed.empty()) << "the cut falls inside the batch";
    EXPECT_LT(failed.size(), static_cast<std::size_t>(COUNT) / 2) << "the rest goes on over a new session";

    server.set_faults(json::object());
    auto again = run(failed);
    EXPECT_TRUE(check_each(again, failed).empty());
    for (int i = 0; i < COUNT; ++i)
        EXPECT_TRUE(equal(i)) << name(i);
    expect_clean();
}

TEST_P(ConcurrentTransfers, AKilledBatchResumesItemByItem)
{
    std::uint64_t total = 0;
    for (int i = 0; i < COUNT; ++i)
        total += size(i);
    auto const pause = upload() ? "pause_after_written" : "pause_after_read";
    server.set_faults({ { pause, total / 2 } });
    {
        BackgroundCommand running("transfer_batch", request(all()), commands.environment());
        ASSERT_TRUE(server.wait_until_reached(pause));
        running.kill();
    }
    server.set_faults(json::object());
    std::vector<int> left;
    for (int i = 0; i < COUNT; ++i) {
        if (published(i))
            EXPECT_TRUE(equal(i)) << name(i);
        else
            left.push_back(i);
    }
    EXPECT_FALSE(left.empty());
    // A download's journal is written once its source is read whole.
    if (upload()) {
        EXPECT_FALSE(commands.journals().empty()) << "the items in flight kept their checkpoints";
    }

    auto items = run(left);
    EXPECT_TRUE(check_each(items, left).empty());
    for (int i = 0; i < COUNT; ++i)
        EXPECT_TRUE(equal(i)) << name(i);
    expect_clean();
}

TEST_P(ConcurrentTransfers, AnswersToRequestsNeverSentEndNoItemWithWrongBytes)
{
    for (auto const* fault : { "unsolicited_answers", "repeated_answers" }) {
        SCOPED_TRACE(fault);
        std::filesystem::remove_all(server.root() + "/up");
        std::filesystem::remove_all(local / "down");
        server.set_faults({ { fault, true } });
        auto items = run(all());
        // Each item publishes its exact bytes or fails with its message; none is kept waiting.
        auto failed = check_each(items, all());
        server.set_faults(json::object());
        auto again = run(failed);
        EXPECT_TRUE(check_each(again, failed).empty());
        expect_clean();
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ConcurrentTransfers, ::testing::Values("upload", "download"));

// Servers without the extensions the concurrent path uses: without the flush, files still go several at
// once and report that the server could not flush them; without hard links, each goes the ordinary way
// and is published as a single upload is.
TEST(ConcurrentUploadsWithoutExtensions, WithoutTheFlushOrTheHardLinkEveryFileIsStillPublishedExactly)
{
    for (auto const* missing : { "fsync@openssh.com", "hardlink@openssh.com" }) {
        SCOPED_TRACE(missing);
        FaultSftpServer server({ missing });
        TransferCommands commands;
        Sandbox local;
        ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
        json items = json::array();
        for (int i = 0; i < 12; ++i) {
            auto name = "f-" + std::to_string(i) + ".bin";
            write_pattern_file(
                local / name, 500 + static_cast<std::uint64_t>(i) * 4099, static_cast<unsigned>(i));
            char id[40];
            std::snprintf(id, sizeof id, "%02x000000-0000-4000-8000-0000000000%02d", (i * 29 + 5) % 256, i);
            items.push_back({ { "localPath", local / name }, { "remotePath", "/up/" + name },
                { "overwrite", false }, { "transferId", id } });
        }
        auto const reads_at_end = server.reads_past_end();
        auto output = commands.run("transfer_batch",
            { { "profile", server.profile() }, { "direction", "upload" }, { "items", items },
                { "folders", json::array({ "/up" }) } });
        ASSERT_EQ(output.exit_code, 0) << output.standard_error;
        auto answer = json::parse(output.standard_output)["items"];
        for (int i = 0; i < 12; ++i) {
            auto name = "f-" + std::to_string(i) + ".bin";
            EXPECT_TRUE(answer[i]["message"].is_null()) << answer[i];
            EXPECT_TRUE(same_contents(server.root() + "/up/" + name, local / name)) << name;
            if (std::string_view(missing) == "fsync@openssh.com") {
                EXPECT_EQ(answer[i]["outcome"]["remoteFsync"], false) << answer[i];
            }
        }
        if (std::string_view(missing) == "fsync@openssh.com") {
            EXPECT_EQ(server.reads_past_end() - reads_at_end, 12) << "each file read back once, concurrently";
        }
        EXPECT_TRUE(staging_files(server.root() + "/up").empty());
        EXPECT_TRUE(commands.journals().empty());
    }
}
