// Steering transfers through the commands, in this process against sshd: stopping a run at its next
// block and resuming it later, the list of running transfers, and a retry of a run that had published.
#include "../sftp/sftp_fixture.h"
#include "../sftp/transfer/transfer_fixture.h"

#include <commands/commands.h>
#include <sftp/transfer/streams.h>
#include <sftp/transfer/transfer_run.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;

namespace {

// 8,389,842 bytes. It has to be larger than one transfer block, or a run stopped after its first
// block would have nothing left to resume.
constexpr std::uint64_t SIZE = 8 * 1024 * 1024 + 1234;

// Hands every progress event to the test on the transfer's own thread, as the window's sink would post it.
class ListeningSink final : public EventSink
{
public:
    // Parsing the dumped payload turns ordered_json into plain json, whose objects compare equal
    // whatever the order of their keys. The method is noexcept, so an exception leaving the
    // callback would end the test program.
    void emit(std::string_view event, nlohmann::ordered_json const& payload) noexcept override
    {
        if (event == TRANSFER_PROGRESS_EVENT && on_progress)
            on_progress(json::parse(payload.dump()));
    }
    // While empty, events are ignored. The tests' callbacks refer to local variables, so one must
    // not be called after the scope that set it has ended.
    std::function<void(json const&)> on_progress;
};

class TransferControl : public SftpServerTest
{
protected:
    // Runs a command through the same dispatch as the program and reads the answer back from its
    // serialised form, so the tests check the JSON that a caller would receive. Errors are passed
    // on unchanged.
    Result<json> call(std::string_view command, json const& arguments)
    {
        auto answer = dispatch(command, arguments, context);
        if (!answer)
            return fail(std::move(answer.error()));
        return json::parse(answer->serialise().value());
    }

    // Builds the arguments for one upload or download. Overwrite stays off, so an existing
    // destination is refused unless the command recognises it as its own. Without an ID the key is
    // left out entirely, not sent as an empty string.
    json request(bool upload, std::string const& id = "") const
    {
        json arguments { { "profile", key_profile_json() }, { "overwrite", false } };
        arguments["localPath"] = upload ? local / "source.bin" : local / "dest.bin";
        arguments["remotePath"] = upload ? server.root() + "/dest.bin" : server.root() + "/source.bin";
        if (!id.empty())
            arguments["transferId"] = id;
        return arguments;
    }
    // The two sides swap with the direction: the source of an upload is local and that of a
    // download is on the server. The server is on this machine, so the tests can open both sides
    // as ordinary files.
    std::string source(bool upload) const
    {
        return upload ? local / "source.bin" : server.root() + "/source.bin";
    }
    std::string destination(bool upload) const
    {
        return upload ? server.root() + "/dest.bin" : local / "dest.bin";
    }
    // Partial files lie beside the destination, so an upload leaves them in the server root and a
    // download in the local folder.
    std::string staging_folder(bool upload) const { return upload ? server.root() : local.path(); }

    Sandbox local;
    // Holds the transfer journals, apart from the files being moved, so the two can be checked
    // separately.
    Sandbox data;
    FileActivity activity;
    ListeningSink events;
    // Refers to the members above it, so it has to be declared after them. The callback hands out
    // the data folder in which a run keeps its journal as transfers/<ID>.json.
    DispatchContext context { activity, events, [this] { return Result<std::string>(data.path()); } };
};

// One fixed ID for several runs: giving the same ID again is what ties a later request to the
// journal and partial of an earlier one.
constexpr char const* ID = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b";

} // namespace

TEST_F(TransferControl, AStoppedRunEndsAtItsNextBlockAndResumesByteExact)
{
    struct Case
    {
        bool upload;
        char const* phase; // the pass the stop arrives in
        bool leaves_partial;
    };
    // A stop while preparing leaves nothing behind, as no data was copied yet. From the copying
    // pass on, a journal and a staging file must remain.
    for (auto const& [upload, phase, leaves_partial] : std::to_array<Case>({
             { true, "preparing", false },
             { true, "transferring", true },
             { true, "verifying", true },
             { false, "preparing", false },
             { false, "transferring", true },
             { false, "verifying", true },
         })) {
        SCOPED_TRACE(std::string(upload ? "upload, " : "download, ") + phase);
        write_pattern_file(source(upload), SIZE, upload ? 1 : 2);
        std::optional<json> stopped_at;
        std::vector<json> after_stop;
        events.on_progress = [&, phase = phase](json const& event) {
            // Once the stop was asked for, any further event is collected, and the list is
            // expected to stay empty.
            if (stopped_at) {
                after_stop.push_back(event);
                return;
            }
            // At the start of the pass: a fast run sends no event between a pass's first and last block.
            if (event["phase"] == phase && event["passBytes"] == 0) {
                stopped_at = event;
                // Called from inside the progress event, on the transfer's own thread, so the run
                // cannot move on before the request is in place. This makes the place where it
                // stops the same each time.
                auto asked = call("stop_transfer", { { "transferId", ID } });
                ASSERT_TRUE(asked) << asked.error().message();
                EXPECT_EQ(*asked, true);
            }
        };
        auto stopped = call(upload ? "upload_file" : "download_file", request(upload, ID));
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().message(), TRANSFER_STOPPED_MESSAGE);
        ASSERT_TRUE(stopped_at);
        // The block after the request was the last: no event followed it.
        EXPECT_TRUE(after_stop.empty()) << after_stop.size() << " events after the stop";
        // The destination appears only when a run publishes, so a stopped one must not show a
        // half-written file under the final name.
        EXPECT_FALSE(std::filesystem::exists(destination(upload)));
        // Journal and staging file belong together: both are there when the run can be resumed,
        // neither when it had copied nothing.
        EXPECT_EQ(std::filesystem::exists(data / ("transfers/" + std::string(ID) + ".json")), leaves_partial);
        EXPECT_EQ(staging_files(staging_folder(upload)).size(), leaves_partial ? 1U : 0U);
        EXPECT_EQ(*call("running_transfers", json::object()), json::array());

        // The callback has done its work, and the resumed run should go through without it.
        events.on_progress = {};
        auto resumed = call(upload ? "upload_file" : "download_file", request(upload, ID));
        ASSERT_TRUE(resumed) << resumed.error().message();
        auto resumed_bytes = (*resumed)["resumedBytes"].get<std::uint64_t>();
        // A stop while copying leaves exactly the one block copied after it.
        auto const expected = std::string_view(phase) == "verifying" ? SIZE
            : leaves_partial                                         ? TRANSFER_BLOCK_SIZE
                                                                     : 0U;
        EXPECT_EQ(resumed_bytes, expected);
        EXPECT_TRUE(same_contents(destination(upload), source(upload)));
        EXPECT_TRUE(staging_files(staging_folder(upload)).empty());
        EXPECT_FALSE(std::filesystem::exists(data / ("transfers/" + std::string(ID) + ".json")));
        // The next case uses the same paths, and with overwrite off a destination left here would
        // make it fail.
        std::filesystem::remove(destination(upload));
        std::filesystem::remove(source(upload));
    }
}

TEST_F(TransferControl, StoppingNamesOnlyRunningTransfers)
{
    // A well-formed ID that is not running is answered with false, as the transfer may simply have
    // ended; a malformed one is an error.
    EXPECT_EQ(*call("stop_transfer", { { "transferId", ID } }), false);
    auto malformed = call("stop_transfer", { { "transferId", "not-an-id" } });
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().message(), "Invalid transfer ID");
}

TEST_F(TransferControl, TheRunningTransfersAnswerShowsARunWithItsLatestProgress)
{
    write_pattern_file(source(false), SIZE, 3);
    std::optional<json> seen;
    std::optional<json> listed;
    events.on_progress = [&](json const& event) {
        // Takes the first copying event with bytes behind it and asks for the list at that moment,
        // while the run is certainly alive. Later events are ignored, so both values come from the
        // same instant.
        if (!listed && event["phase"] == "transferring" && event["passBytes"].get<std::uint64_t>() > 0) {
            seen = event;
            listed = *call("running_transfers", json::object());
        }
    };
    auto finished = call("download_file", request(false, ID));
    ASSERT_TRUE(finished) << finished.error().message();
    ASSERT_TRUE(listed);
    // Full equality: the list holds this one run, and its entry already equals the event being
    // delivered, not the one before it.
    EXPECT_EQ(*listed, json::array({ *seen }));
    EXPECT_EQ(*call("running_transfers", json::object()), json::array());
}

TEST_F(TransferControl, ARetryOfARunThatHadPublishedReportsItFinished)
{
    struct Case
    {
        // with_id decides whether the retry can be recognised, and destination_changed whether the
        // published file still is what the transfer wrote.
        bool upload;
        bool with_id;
        bool destination_changed;
        char const* refusal; // empty: the retry reports the transfer finished
    };
    for (auto const& [upload, with_id, destination_changed, refusal] : std::to_array<Case>({
             { true, true, false, "" },
             { false, true, false, "" },
             { false, true, true, "Local destination exists. Choose another name." },
             { true, true, true, "remote destination exists; choose overwrite explicitly" },
             // Without an ID nothing says the destination came from this transfer.
             { false, false, false, "Local destination exists. Choose another name." },
         })) {
        SCOPED_TRACE(::testing::Message() << upload << with_id << destination_changed);
        write_pattern_file(source(upload), SIZE, 4);
        // The first run finishes normally. The retry sends the same request again, as a caller
        // would that had not received the answer.
        auto first = call(upload ? "upload_file" : "download_file", request(upload, with_id ? ID : ""));
        ASSERT_TRUE(first) << first.error().message();
        // Changes one byte in the middle and leaves the size as it is, so comparing sizes alone
        // would not notice it.
        if (destination_changed)
            flip_byte(destination(upload), SIZE / 2);
        // Taken after the byte was changed, so the comparison at the end shows that the retry left
        // the destination alone, whether it was accepted or refused.
        auto const before = file_sha256(destination(upload));

        auto retry = call(upload ? "upload_file" : "download_file", request(upload, with_id ? ID : ""));
        if (std::string_view(refusal).empty()) {
            ASSERT_TRUE(retry) << retry.error().message();
            EXPECT_EQ((*retry)["bytes"], SIZE);
            // The whole size counts as already present, so the retry copied nothing.
            EXPECT_EQ((*retry)["resumedBytes"], SIZE);
        } else {
            ASSERT_FALSE(retry);
            EXPECT_EQ(retry.error().message(), refusal);
        }
        EXPECT_EQ(file_sha256(destination(upload)), before);
        EXPECT_TRUE(staging_files(staging_folder(upload)).empty());
        std::filesystem::remove(destination(upload));
        std::filesystem::remove(source(upload));
    }
}

TEST_F(TransferControl, AStoppedBatchItemStopsTheRestAndKeepsWhatFinished)
{
    json items = json::array();
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        auto name = "item-" + std::to_string(i) + ".bin";
        write_pattern_file(local / name, SIZE, 10 + static_cast<unsigned>(i));
        // The last digit of the ID is the index, so the three IDs differ from each other and keep
        // the required form.
        ids.push_back("6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4" + std::to_string(i));
        items.push_back({ { "localPath", local / name }, { "remotePath", server.root() + "/" + name },
            { "overwrite", false }, { "transferId", ids.back() } });
    }
    events.on_progress = [&](json const& event) {
        // Stops the middle item once it is copying, so the batch has one item that is finished,
        // one that is interrupted and one that is still to come.
        if (event["transferId"] == ids[1] && event["phase"] == "transferring") {
            ASSERT_EQ(*call("stop_transfer", { { "transferId", ids[1] } }), true);
        }
    };
    auto answer = call("transfer_batch",
        { { "profile", key_profile_json() }, { "direction", "upload" }, { "items", items },
            { "folders", json::array() } });
    // The batch as a whole succeeds although items were stopped. How each one ended is in its
    // message, which is null for an item that finished.
    ASSERT_TRUE(answer) << answer.error().message();
    auto const& ended = (*answer)["items"];
    ASSERT_EQ(ended.size(), 3U);
    EXPECT_TRUE(ended[0]["message"].is_null());
    EXPECT_TRUE(same_contents(server.root() + "/item-0.bin", local / "item-0.bin"));
    // The third item was not named in the stop request, yet it ends with the same message because
    // the stop applies to the rest of the batch.
    for (int i : { 1, 2 }) {
        EXPECT_EQ(ended[i]["message"], TRANSFER_STOPPED_MESSAGE);
        EXPECT_FALSE(std::filesystem::exists(server.root() + "/item-" + std::to_string(i) + ".bin"));
    }
    // The stopped item keeps its partial; the one after it never started.
    EXPECT_TRUE(std::filesystem::exists(data / ("transfers/" + ids[1] + ".json")));
    EXPECT_FALSE(std::filesystem::exists(data / ("transfers/" + ids[2] + ".json")));
    // The one staging file is that of the stopped item.
    EXPECT_EQ(staging_files(server.root()).size(), 1U);
}

TEST_F(TransferControl, StoppingABatchOfSmallFilesInFlightTogetherKeepsEachResumable)
{
    // Many small files, several in flight at once; the window stops every unfinished one at once.
    constexpr int COUNT = 40;
    json items = json::array();
    std::vector<std::string> ids;
    for (int i = 0; i < COUNT; ++i) {
        auto name = "small-" + std::to_string(i) + ".bin";
        // The sizes run from 1,000 to 118,039 bytes and the seeds differ too, so contents that
        // ended up under another item's name would be noticed.
        write_pattern_file(
            local / name, 1000 + static_cast<std::uint64_t>(i) * 3001, 30 + static_cast<unsigned>(i));
        char id[40];
        // The first two digits jump about, 0b for item 0 and 40 for item 1, and the last two are
        // the index, which alone makes the IDs unique. The text has 36 characters and a
        // terminating zero, so it fits into 40.
        std::snprintf(id, sizeof id, "%02x1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a%02d", (i * 53 + 11) % 256, i);
        ids.emplace_back(id);
        items.push_back({ { "localPath", local / name }, { "remotePath", server.root() + "/" + name },
            { "overwrite", false }, { "transferId", ids.back() } });
    }
    // Used twice: for the whole list, and later for just the items that were stopped.
    auto batch = [&](json const& which) {
        return call("transfer_batch",
            { { "profile", key_profile_json() }, { "direction", "upload" }, { "items", which },
                { "folders", json::array() } });
    };
    bool stopped = false;
    std::set<std::string> seen;
    std::set<std::string> started_after_stop;
    events.on_progress = [&](json const& event) {
        auto const id = event["transferId"].get<std::string>();
        // The insert stands on the left of && so that it runs before the stop as well; otherwise
        // an item already under way would be taken for a new one at its next event.
        if (seen.insert(id).second && stopped)
            started_after_stop.insert(id);
        // Waits for item 20 of 40, so that some items are likely to be finished or under way and
        // others not yet started.
        if (!stopped && id == ids[COUNT / 2]) {
            stopped = true;
            // Names all items, including those that have finished. The answers are not checked,
            // because they differ with how far each item has come.
            for (auto const& id : ids) [[maybe_unused]]
                auto asked = call("stop_transfer", { { "transferId", id } });
        }
    };
    auto answer = batch(items);
    ASSERT_TRUE(answer) << answer.error().message();
    json left = json::array();
    for (int i = 0; i < COUNT; ++i) {
        auto const& ended = (*answer)["items"][i];
        auto published = server.root() + "/small-" + std::to_string(i) + ".bin";
        // There are two permitted outcomes: the file is published complete, or it was stopped and
        // is absent from its final name.
        if (ended["message"].is_null()) {
            EXPECT_TRUE(same_contents(published, local / ("small-" + std::to_string(i) + ".bin"))) << i;
        } else {
            EXPECT_EQ(ended["message"], TRANSFER_STOPPED_MESSAGE) << i;
            EXPECT_FALSE(std::filesystem::exists(published)) << i;
            // The item is kept as it was, with its ID, so the second batch can find any partial it
            // left.
            left.push_back(items[i]);
        }
    }
    // If everything had finished before the stop, the resume below would test nothing.
    EXPECT_FALSE(left.empty());
    // Once the stop was asked for, no further item started.
    EXPECT_TRUE(started_after_stop.empty()) << started_after_stop.size() << " items started after the stop";

    events.on_progress = {};
    auto resumed = batch(left);
    ASSERT_TRUE(resumed) << resumed.error().message();
    for (auto const& ended : (*resumed)["items"])
        EXPECT_TRUE(ended["message"].is_null()) << ended;
    // Checks all forty, including those from the first batch, since the second one must not have
    // disturbed them.
    for (int i = 0; i < COUNT; ++i)
        EXPECT_TRUE(same_contents(server.root() + "/small-" + std::to_string(i) + ".bin",
            local / ("small-" + std::to_string(i) + ".bin")))
            << i;
    EXPECT_TRUE(staging_files(server.root()).empty());
    // The folder itself may remain; what must be gone are the journals, which would otherwise
    // offer finished transfers for resuming.
    for (auto const& entry : std::filesystem::directory_iterator(data / "transfers"))
        EXPECT_NE(entry.path().extension(), ".json") << "no journal is left: " << entry.path();
}
