// Many files and whole folders per transfer, through vellart-cmd against OpenSSH's sshd: the plan of a
// selection, and batches of transfers over one session, with the permissions and times the published
// files keep.
#include "../../servers/fault_server.h"
#include "../sftp_fixture.h"
#include "transfer_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;

namespace {

// Both times are whole seconds since the Unix epoch. Tests set the two to different values, so
// code that mixed up access and modification time would show.
struct FileTimes
{
    std::int64_t accessed;
    std::int64_t modified;
};

// Uses lstat, so a link would be judged by itself and not by its target. The mask keeps the nine
// rwx bits and drops the file type. If the call fails, the test is marked failed and the zeroed
// struct gives 0.
unsigned permissions_of(std::string const& path)
{
    struct stat info {};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Gives the modification time in whole seconds, dropping any fraction, so it compares exactly with
// the times written by set_times. A failed lstat is recorded and gives 0.
std::int64_t modified_of(std::string const& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mtim.tv_sec;
}

// The zeroed array leaves the nanoseconds at 0, so a file gets exact whole seconds. An ASSERT that
// fails here returns from this helper alone; the calling test goes on, marked as failed. Call it
// after the file's last write, which would otherwise move the modification time again.
void set_times(std::string const& path, FileTimes times)
{
    std::array<timespec, 2> values {};
    values[0].tv_sec = times.accessed;
    values[1].tv_sec = times.modified;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), values.data(), AT_SYMLINK_NOFOLLOW), 0) << path;
}

mode_t current_umask()
{
    // POSIX can report the umask only by replacing it, so a placeholder goes in and the old mask
    // is put back straight away. The mask belongs to the whole process, not to one thread.
    auto mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Transfer IDs as the window makes them differ from their first characters on; those name the
// checkpoint's lock group, and two items of one group never run at the same time.
std::string item_id(std::size_t index)
{
    // The decimal index is padded with zeros to the twelve digits of an ID's last group, so an
    // index may have at most twelve digits; a longer one would wrap the unsigned subtraction.
    auto digits = std::to_string(index);
    char group[3] {};
    // Two hex digits and the terminator fill the buffer. Index 0 gives 0xba, so "ba"; index 1
    // gives 37 + 186 = 223, so "df"; index 2 gives 260 % 256 = 4, so "04". As 37 is odd, any 256
    // consecutive indexes get different groups, which covers a batch of 200.
    std::snprintf(group, sizeof group, "%02x", static_cast<unsigned>((index * 37 + 0xba) % 256));
    return std::string(group) + "000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

// Builds the JSON requests for plan_transfer and transfer_batch, runs them, and keeps the progress
// of the latest batch for the tests to examine. The server's files lie on this machine, so tests
// prepare and check them directly through the file system rather than over SFTP.
class TransferBatch : public SftpServerTest
{
protected:
    // The same absolute path serves as the name sent to the server and as the name the test opens
    // locally.
    std::string remote(std::string const& name) const { return server.root() + "/" + name; }

    // The index decides the transfer ID, so items in one batch need different indexes, and a later
    // batch that is not meant to resume an earlier one should use a fresh range.
    json item(std::string const& local_path, std::string const& remote_path, std::size_t index,
        bool overwrite = false) const
    {
        return { { "localPath", local_path }, { "remotePath", remote_path }, { "overwrite", overwrite },
            { "transferId", item_id(index) } };
    }

    // Leaves out "keepModificationTimes", so the command's default applies, which keeps the
    // source's times. A test that wants otherwise adds the key to the returned object.
    json batch(std::string const& direction, json items, json folders = json::array()) const
    {
        return { { "profile", key_profile_json() }, { "direction", direction }, { "items", std::move(items) },
            { "folders", std::move(folders) } };
    }

    // Runs the planner and returns its parsed answer. A failed run is recorded and gives a null
    // value, since parsing output that is not JSON would throw and hide the real error.
    json plan(std::string const& direction, std::vector<std::string> const& sources,
        std::string const& destination) const
    {
        auto output = commands.run("plan_transfer",
            { { "profile", key_profile_json() }, { "direction", direction }, { "sources", sources },
                { "destination", destination } });
        EXPECT_EQ(output.exit_code, 0) << output.standard_error;
        return output.exit_code == 0 ? json::parse(output.standard_output) : json();
    }

    // The batch's answer, which must name this server's key and hold one entry per item.
    json run_batch(json const& request) const
    {
        // The command exits with 0 even when single items fail; their errors stand in the answer's
        // "message" fields. A non-zero exit therefore means the batch as a whole did not run.
        auto output = commands.run("transfer_batch", request);
        EXPECT_EQ(output.exit_code, 0) << output.standard_error;
        if (output.exit_code != 0)
            return json();
        auto answer = json::parse(output.standard_output);
        EXPECT_EQ(answer["hostFingerprint"], fingerprint());
        EXPECT_EQ(answer["items"].size(), request["items"].size());
        // Kept for the test to read after the call. A run that failed has already returned above,
        // so these fields then still describe the batch before it.
        last_events = progress_events(output);
        last_ended = ended_events(output);
        last_in_flight = most_in_flight(output);
        return answer;
    }

    // The batch request for a plan: every planned file with the given destination choice.
    json batch_of_plan(std::string const& direction, json const& planned, std::size_t first_index = 0) const
    {
        json items = json::array();
        bool upload = direction == "upload";
        for (auto const& file : planned["files"]) {
            // Read before the push, so the first file gets first_index itself. Passing a start
            // past the earlier batch's indexes keeps the two batches' transfer IDs apart.
            auto index = first_index + items.size();
            // A plan speaks of source and destination, an item of local and remote. For an upload
            // the source is local; for a download the two change places. Overwrite stays false, so
            // a planned file whose destination exists would be refused.
            items.push_back(upload ? item(file["source"], file["destination"], index)
                                   : item(file["destination"], file["source"], index));
        }
        return batch(direction, std::move(items), planned["folders"]);
    }

    // Collects the payloads of the ended events in the order they were written to standard error,
    // whatever the outcome of their items.
    static std::vector<json> ended_events(ProcessOutput const& output)
    {
        std::vector<json> events;
        std::istringstream lines(output.standard_error);
        for (std::string line; std::getline(lines, line);) {
            // With exceptions turned off, a line that is not JSON yields a discarded value, which
            // is not an object, so plain text among the events is passed over. The object test
            // must come first, because value() throws on other types.
            auto parsed = json::parse(line, nullptr, false);
            if (parsed.is_object() && parsed.value("event", "") == "vellart-transfer-ended")
                events.push_back(parsed["payload"]);
        }
        return events;
    }

    // The most items that had begun (sent a progress event) and not yet ended at any one time.
    static std::size_t most_in_flight(ProcessOutput const& output)
    {
        // A set, because an item sends many progress events and must count once. For the events
        // progress A, progress B, ended A, progress C the sizes are 1, 2, 1, 2, so the answer is
        // 2.
        std::set<std::string> running;
        std::size_t most = 0;
        std::istringstream lines(output.standard_error);
        for (std::string line; std::getline(lines, line);) {
            auto parsed = json::parse(line, nullptr, false);
            if (!parsed.is_object())
                continue;
            auto event = parsed.value("event", "");
            if (event == "vellart-transfer-progress")
                running.insert(parsed["payload"]["transferId"].get<std::string>());
            else if (event == "vellart-transfer-ended")
                running.erase(parsed["payload"]["transferId"].get<std::string>());
            most = std::max(most, running.size());
        }
        return most;
    }

    // Counts sign-ins by the line sshd logs for each accepted key. The log keeps growing through a
    // test, so a test that signs in more than once compares the count with one taken earlier.
    int authentications() const
    {
        auto log = server.log();
        int count = 0;
        for (auto at = log.find("Accepted publickey"); at != std::string::npos;
            at = log.find("Accepted publickey", at + 1))
            ++count;
        return count;
    }

    TransferCommands commands;
    Sandbox local;
    // Mutable because run_batch is const yet records what its run reported.
    mutable std::vector<json> last_events;
    mutable std::vector<json> last_ended;
    mutable std::size_t last_in_flight { 0 };
};

} // namespace

TEST_F(TransferBatch, TwoHundredFilesTravelOverOneSessionBothWaysWithTheirModesAndTimes)
{
    // Small files, an empty one, and one large enough for the pipeline's channels; modes that a web
    // server needs to read (0644), a script (0755) and a private file (0600).
    constexpr std::size_t COUNT = 200;
    // Given out by index modulo 3, so neighbouring files differ and a mode applied to the wrong
    // item would be noticed.
    constexpr std::array<unsigned, 3> MODES { 0644, 0755, 0600 };
    std::filesystem::create_directories(local / "up");
    json items = json::array();
    for (std::size_t i = 0; i < COUNT; ++i) {
        auto name = "file-" + std::to_string(i) + ".bin";
        // File 0 is empty and file 1 has 3,145,745 bytes. The others grow by 97 bytes each, from
        // 294 for file 2 to 19,403 for file 199, so no two sizes are equal.
        std::uint64_t size = i == 0 ? 0 : (i == 1 ? 3 * 1024 * 1024 + 17 : 100 + i * 97);
        write_pattern_file(local / ("up/" + name), size, static_cast<unsigned>(i));
        ::chmod((local / ("up/" + name)).c_str(), MODES[i % MODES.size()]);
        // Comes after the write, which would reset the times. Modification times lie a minute
        // apart, for example 1,600,000,120 for file 2, so each file can be told from its
        // neighbours.
        set_times(local / ("up/" + name),
            { 1'500'000'000 + static_cast<std::int64_t>(i),
                1'600'000'000 + static_cast<std::int64_t>(i) * 60 });
        items.push_back(item(local / ("up/" + name), remote("site/" + name), i));
    }
    // Taken before the first batch; the later checks count sessions from here.
    int const before = authentications();
    auto answer = run_batch(batch("upload", items, { remote("site") }));
    EXPECT_EQ(authentications() - before, 1) << "one session for the whole batch";
    ASSERT_EQ(answer["items"].size(), COUNT);
    EXPECT_EQ(last_ended.size(), COUNT);
    // Answers are matched by position: entry i must belong to item i, even though several items
    // run at once and may end in another order.
    for (std::size_t i = 0; i < COUNT; ++i) {
        auto name = "file-" + std::to_string(i) + ".bin";
        SCOPED_TRACE(name);
        auto const& outcome = answer["items"][i];
        EXPECT_EQ(outcome["transferId"], item_id(i));
        EXPECT_TRUE(outcome["message"].is_null()) << outcome["message"];
        EXPECT_EQ(outcome["outcome"]["destination"], remote("site/" + name));
        EXPECT_TRUE(same_contents(remote("site/" + name), local / ("up/" + name)));
        // An upload keeps the local mode exactly, as `sftp put` does, and the modification time.
        EXPECT_EQ(permissions_of(remote("site/" + name)), MODES[i % MODES.size()]);
        EXPECT_EQ(modified_of(remote("site/" + name)), 1'600'000'000 + static_cast<std::int64_t>(i) * 60);
    }
    // Each item's events are a single transfer's, under its own ID, and end with its own answer; the
    // small files go several at once.
    std::set<std::string> ended_ids;
    for (auto const& ended : last_ended)
        ended_ids.insert(ended["transferId"].get<std::string>());
    EXPECT_EQ(ended_ids.size(), COUNT);
    EXPECT_TRUE(ended_ids.contains(item_id(0)) && ended_ids.contains(item_id(COUNT - 1)));
    EXPECT_GT(last_in_flight, 1U);
    // One run per item: each item's events start with its own "preparing" pass, and it has one.
    std::map<std::string, std::vector<std::string>> phases_by_item;
    for (auto const& event : last_events) {
        // Repeats of the same phase in a row are folded into one entry. If an item went back to
        // "preparing" after a later phase, the word would stand in its list twice and the count
        // below would fail.
        auto& item_phases = phases_by_item[event["transferId"].get<std::string>()];
        if (item_phases.empty() || item_phases.back() != event["phase"])
            item_phases.push_back(event["phase"]);
    }
    EXPECT_EQ(phases_by_item.size(), COUNT);
    for (auto const& [id, item_phases] : phases_by_item) {
        SCOPED_TRACE(id);
        EXPECT_EQ(item_phases.front(), "preparing");
        EXPECT_EQ(std::ranges::count(item_phases, "preparing"), 1);
    }
    // After a batch without failures neither partial files on the server nor checkpoints on this
    // side may remain.
    EXPECT_TRUE(staging_files(remote("site")).empty());
    EXPECT_TRUE(commands.journals().empty());

    // And back down, planned from the server's folder: modes less the umask, times kept.
    auto planned = plan("download", { remote("site") }, local / "down");
    // Stops here if the plan is short, because the loop below indexes the answer up to COUNT.
    ASSERT_EQ(planned["files"].size(), COUNT);
    EXPECT_EQ(planned["folders"], json::array({ local / "down/site" }));
    auto down = run_batch(batch_of_plan("download", planned, COUNT));
    // Counted from before the upload, so the three are the upload batch, the plan and the download
    // batch.
    EXPECT_EQ(authentications() - before, 3) << "the plan and the batch: one session each";
    EXPECT_GT(last_in_flight, 1U);
    for (std::size_t i = 0; i < COUNT; ++i) {
        auto name = "file-" + std::to_string(i) + ".bin";
        SCOPED_TRACE(name);
        // The answer follows the plan's order, which need not be the order of the numbers in the
        // names. The loop still covers every item, because it visits all COUNT positions.
        EXPECT_TRUE(down["items"][i]["message"].is_null()) << down["items"][i]["message"];
        EXPECT_TRUE(same_contents(local / ("down/site/" + name), local / ("up/" + name)));
        // The umask can only take bits away: under 022 the mode 0755 stays as it is, under 077 it
        // becomes 0700.
        EXPECT_EQ(permissions_of(local / ("down/site/" + name)), MODES[i % MODES.size()] & ~current_umask());
        EXPECT_EQ(
            modified_of(local / ("down/site/" + name)), 1'600'000'000 + static_cast<std::int64_t>(i) * 60);
    }
}

TEST_F(TransferBatch, WithoutKeepingTimesThePublishedFileHasItsOwnButStillTheSourceMode)
{
    write_pattern_file(local / "old.txt", 1000);
    ::chmod((local / "old.txt").c_str(), 0640);
    set_times(local / "old.txt", { 1'000'000'000, 1'000'000'000 });
    auto request = batch("upload", json::array({ item(local / "old.txt", remote("old.txt"), 0) }));
    // Turns off the times alone; the check of mode 0640 below shows that permissions are still
    // carried over.
    request["keepModificationTimes"] = false;
    auto answer = run_batch(request);
    EXPECT_TRUE(answer["items"][0]["message"].is_null()) << answer["items"][0];
    EXPECT_EQ(permissions_of(remote("old.txt")), 0640U);
    // The source is dated 1,000,000,000, so a value above this bound can only be a fresh time. It
    // relies on the machine's clock being later than the bound.
    EXPECT_GT(modified_of(remote("old.txt")), 1'700'000'000);

    // A single upload keeps the time by default, like the batch.
    auto single = commands.run("upload_file",
        { { "profile", key_profile_json() }, { "localPath", local / "old.txt" },
            { "remotePath", remote("again.txt") }, { "overwrite", false } });
    ASSERT_EQ(single.exit_code, 0) << single.standard_error;
    EXPECT_EQ(modified_of(remote("again.txt")), 1'000'000'000);
    EXPECT_EQ(permissions_of(remote("again.txt")), 0640U);
}

// The two failures stand between two good items, so the last one shows that the batch went on
// after them, and the command still exits with 0.
TEST_F(TransferBatch, AnItemThatFailsNeverStopsOrChangesTheOthers)
{
    write_pattern_file(local / "a.bin", 5000, 1);
    write_pattern_file(local / "c.bin", 7000, 3);
    local.write_file("taken.bin", "new");
    std::filesystem::create_directories(server.root());
    {
        std::ofstream(remote("taken.bin")) << "old";
    }
    auto answer = run_batch(batch("upload",
        json::array({ item(local / "a.bin", remote("a.bin"), 0),
            item(local / "missing.bin", remote("b.bin"), 1),
            item(local / "taken.bin", remote("taken.bin"), 2), item(local / "c.bin", remote("c.bin"), 3) })));
    auto const& items = answer["items"];
    EXPECT_TRUE(items[0]["message"].is_null());
    // Compares the whole entry, so a failed item must have a null outcome and no fields besides
    // these three.
    EXPECT_EQ(items[1],
        (json { { "transferId", item_id(1) }, { "outcome", nullptr },
            { "message", "Local source was not found" } }));
    // The item did not ask to overwrite, so the existing file is refused and must still read "old"
    // afterwards.
    EXPECT_EQ(items[2]["message"], "remote destination exists; choose overwrite explicitly");
    EXPECT_TRUE(items[3]["message"].is_null());
    EXPECT_TRUE(same_contents(remote("a.bin"), local / "a.bin"));
    EXPECT_TRUE(same_contents(remote("c.bin"), local / "c.bin"));
    EXPECT_EQ(read_whole(remote("taken.bin")), "old");
    EXPECT_FALSE(std::filesystem::exists(remote("b.bin")));
    // The failed items with a transfer ID keep what a resume needs; nothing else is left.
    EXPECT_TRUE(staging_files(server.root()).empty());
}

TEST_F(TransferBatch, ConflictsArePlannedWithBothSidesAndEachChoiceIsHonoured)
{
    std::filesystem::create_directories(local / "pick");
    for (auto const* name : { "overwrite.txt", "skip.txt", "both.txt", "fresh.txt" })
        local.write_file(std::string("pick/") + name, std::string("new ") + name);
    std::filesystem::create_directories(remote("pick"));
    for (auto const* name : { "overwrite.txt", "skip.txt", "both.txt", "both (1).txt" }) {
        std::ofstream(remote(std::string("pick/") + name)) << "old";
        // The temporary stream above closes at the end of its statement, so the write is finished
        // before the times are set. The two times differ, which shows that the plan reports the
        // modification time.
        set_times(remote(std::string("pick/") + name), { 1'234'000'000, 1'234'567'890 });
    }

    auto planned = plan("upload", { local / "pick" }, server.root());
    ASSERT_EQ(planned["files"].size(), 4U);
    // Keyed by file name so that the checks do not depend on the plan's order.
    std::map<std::string, json> by_name;
    for (auto const& file : planned["files"])
        by_name[std::filesystem::path(file["source"].get<std::string>()).filename()] = file;
    EXPECT_EQ(by_name["skip.txt"]["existing"],
        (json { { "kind", "file" }, { "size", 3 }, { "modified", 1'234'567'890 } }));
    // The local file holds "new skip.txt", 12 bytes; the 3 bytes in "existing" are the server's
    // "old".
    EXPECT_EQ(by_name["skip.txt"]["size"], 12);
    EXPECT_EQ(by_name["skip.txt"]["modified"], modified_of(local / "pick/skip.txt"));
    EXPECT_TRUE(by_name["fresh.txt"]["existing"].is_null());
    EXPECT_TRUE(by_name["fresh.txt"]["alternative"].is_null());
    // Keeping both takes the next free name: "both (1).txt" is taken already.
    EXPECT_EQ(by_name["both.txt"]["alternative"], remote("pick/both (2).txt"));
    // The folder is listed although the server already has it, so a plan's folders are those the
    // files need, not only the missing ones.
    EXPECT_EQ(planned["folders"], json::array({ remote("pick") }));

    // Overwrite replaces, Skip leaves the item out, Keep both gives the new copy the next free name.
    auto answer = run_batch(batch("upload",
        json::array({ item(local / "pick/overwrite.txt", remote("pick/overwrite.txt"), 0, true),
            item(local / "pick/both.txt", by_name["both.txt"]["alternative"], 1),
            item(local / "pick/fresh.txt", remote("pick/fresh.txt"), 2) }),
        planned["folders"]));
    for (auto const& outcome : answer["items"])
        EXPECT_TRUE(outcome["message"].is_null()) << outcome;
    EXPECT_EQ(read_whole(remote("pick/overwrite.txt")), "new overwrite.txt");
    EXPECT_EQ(read_whole(remote("pick/skip.txt")), "old");
    EXPECT_EQ(read_whole(remote("pick/both.txt")), "old");
    EXPECT_EQ(read_whole(remote("pick/both (1).txt")), "old");
    EXPECT_EQ(read_whole(remote("pick/both (2).txt")), "new both.txt");
    EXPECT_EQ(read_whole(remote("pick/fresh.txt")), "new fresh.txt");

    // Downloads are planned against this computer's files the same way.
    local.write_file("back/pick/skip.txt", "here");
    auto back = plan("download", { remote("pick") }, local / "back");
    for (auto const& file : back["files"]) {
        bool taken = std::filesystem::path(file["destination"].get<std::string>()).filename() == "skip.txt";
        // One name, skip.txt, is present on this side, so "existing" must be filled for it and
        // null for all the others.
        EXPECT_EQ(file["existing"].is_null(), !taken) << file;
        if (taken) {
            EXPECT_EQ(file["existing"]["size"], 4);
            EXPECT_EQ(file["alternative"], local / "back/pick/skip (1).txt");
        }
    }
}

// Covers planning and transfer in both directions. The links point to a folder outside the tree,
// so following one would bring in a path or bytes that the exact comparisons below do not allow.
TEST_F(TransferBatch, AFolderTreeKeepsItsEmptyFoldersAndSkipsLinksAndSpecialFilesWithTheirReasons)
{
    local.write_file("outside/secret.txt", "never read");
    local.write_file("tree/a.txt", "alpha");
    local.write_file("tree/sub/deeper/b.txt", "beta");
    std::filesystem::create_directories(local / "tree/empty");
    std::filesystem::create_symlink(local / "outside/secret.txt", local / "tree/link");
    std::filesystem::create_directory_symlink(local / "outside", local / "tree/sub/folder-link");
    // A FIFO is a useful trap: opening one to read normally blocks until a writer appears, so a
    // walk that treated it as a file could hang.
    ASSERT_EQ(::mkfifo((local / "tree/fifo").c_str(), 0600), 0);

    std::filesystem::create_directories(remote("dest/tree"));
    {
        std::ofstream(remote("dest/tree/kept.txt")) << "already there";
    }
    auto planned = plan("upload", { local / "tree" }, remote("dest"));
    json files = json::array();
    for (auto const& file : planned["files"])
        files.push_back({ file["source"], file["destination"], file["size"] });
    EXPECT_EQ(files,
        (json { { local / "tree/a.txt", remote("dest/tree/a.txt"), 5 },
            { local / "tree/sub/deeper/b.txt", remote("dest/tree/sub/deeper/b.txt"), 4 } }));
    // Parents come before their children, as creating them in this order requires. The empty
    // folder is here too, since no file's path would bring it into being.
    EXPECT_EQ(planned["folders"],
        (json { remote("dest/tree"), remote("dest/tree/empty"), remote("dest/tree/sub"),
            remote("dest/tree/sub/deeper") }));
    // A linked folder is reported once, as the link itself, and nothing below it is listed.
    EXPECT_EQ(planned["skipped"],
        (json { { { "path", local / "tree/fifo" },
                    { "reason", "not a file or a folder (a FIFO, socket or device)" } },
            { { "path", local / "tree/link" }, { "reason", "a link; links are not followed" } },
            { { "path", local / "tree/sub/folder-link" },
                { "reason", "a link; links are not followed" } } }));
    // 5 bytes of "alpha" and 4 of "beta"; skipped entries add nothing.
    EXPECT_EQ(planned["totalBytes"], 9);

    // The existing folder is merged into: what it held stays, the rest arrives, parents first.
    auto answer = run_batch(batch_of_plan("upload", planned));
    // The folder dest/tree existed before the batch, so finding a folder already there does not
    // count as a failure.
    EXPECT_TRUE(answer["folderFailures"].empty()) << answer;
    for (auto const& outcome : answer["items"])
        EXPECT_TRUE(outcome["message"].is_null()) << outcome;
    EXPECT_EQ(read_whole(remote("dest/tree/kept.txt")), "already there");
    EXPECT_EQ(read_whole(remote("dest/tree/sub/deeper/b.txt")), "beta");
    EXPECT_TRUE(std::filesystem::is_directory(remote("dest/tree/empty")));
    EXPECT_FALSE(std::filesystem::exists(remote("dest/tree/link")));
    EXPECT_FALSE(std::filesystem::exists(remote("dest/tree/fifo")));
    EXPECT_FALSE(std::filesystem::exists(remote("dest/tree/sub/folder-link")));

    // The server's side of a download is walked the same way: its link and FIFO are skipped too.
    std::filesystem::create_symlink("/etc/passwd", remote("dest/tree/server-link"));
    ASSERT_EQ(::mkfifo(remote("dest/tree/server-fifo").c_str(), 0600), 0);
    auto down = plan("download", { remote("dest/tree") }, local / "down");
    EXPECT_EQ(down["skipped"],
        (json { { { "path", remote("dest/tree/server-fifo") },
                    { "reason", "not a file or a folder (a FIFO, socket or device)" } },
            { { "path", remote("dest/tree/server-link") },
                { "reason", "a link; links are not followed" } } }));
    // Starting at 10 keeps these transfer IDs clear of the upload's 0 and 1.
    run_batch(batch_of_plan("download", down, 10));
    EXPECT_TRUE(std::filesystem::is_directory(local / "down/tree/empty"));
    EXPECT_EQ(read_whole(local / "down/tree/sub/deeper/b.txt"), "beta");
    EXPECT_EQ(read_whole(local / "down/tree/kept.txt"), "already there");
    EXPECT_FALSE(std::filesystem::exists(local / "down/tree/server-link"));
}

TEST_F(TransferBatch, MissingParentFoldersAreMadeOnTheServerAndANameTakenByAFileIsRefused)
{
    local.write_file("x.txt", "x");
    local.write_file("y.txt", "y");
    {
        std::ofstream(remote("plain")) << "a file";
    }
    // No folders are passed, so the three missing levels above x.txt have to be made for the item
    // itself.
    auto answer = run_batch(batch("upload",
        json::array({ item(local / "x.txt", remote("new/deep/er/x.txt"), 0),
            item(local / "y.txt", remote("plain/y.txt"), 1) })));
    EXPECT_TRUE(answer["items"][0]["message"].is_null()) << answer;
    EXPECT_EQ(read_whole(remote("new/deep/er/x.txt")), "x");
    // The message names the part of the path that blocks, not the file that was to be sent.
    EXPECT_EQ(answer["items"][1]["message"],
        "The remote name " + remote("plain") + " is taken by something that is not a folder");
    EXPECT_EQ(read_whole(remote("plain")), "a file");
}

TEST_F(TransferBatch, AWrongPinStopsTheWholeBatchBeforeAnyItem)
{
    local.write_file("x.txt", "x");
    auto request = batch("upload", json::array({ item(local / "x.txt", remote("x.txt"), 0) }));
    // A well-formed pin for another key: a SHA-256 digest is 32 bytes, which is 43 base64
    // characters without padding. It is therefore refused as a mismatch and not for its form.
    request["profile"]["expectedFingerprint"] = "SHA256:" + std::string(43, 'A');
    // Called directly, because run_batch expects the command to succeed. Unlike a failing item, a
    // wrong host key ends the command with exit code 1.
    auto output = commands.run("transfer_batch", request);
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_TRUE(output.standard_error.find("HOST KEY MISMATCH") != std::string::npos)
        << output.standard_error;
    EXPECT_FALSE(std::filesystem::exists(remote("x.txt")));
    // The host key is checked before the client signs in, so sshd must not have accepted the key
    // even once.
    EXPECT_EQ(authentications(), 0);
}

namespace {

// Batches against the scriptable fault server, which cuts or pauses a connection at a chosen point.
class TransferBatchFaults : public ::testing::Test
{
protected:
    // 3,146,061 bytes. The fault positions in the tests are multiples of this size, so changing it
    // moves them along with the files.
    static constexpr std::uint64_t SIZE = 3 * 1024 * 1024 + 333;

    TransferBatchFaults()
    {
        for (int i = 0; i < 4; ++i)
            write_pattern_file(local / name(i), SIZE, static_cast<unsigned>(i + 20));
    }

    static std::string name(int i) { return "part-" + std::to_string(i) + ".bin"; }

    // Transfer IDs follow the file's number and not its place in the list. Asking again for file 1
    // alone thus sends the same ID as before, which is how the command finds the checkpoint to
    // resume from.
    json request(std::vector<int> const& which) const
    {
        json items = json::array();
        for (int i : which)
            items.push_back({ { "localPath", local / name(i) }, { "remotePath", "/up/" + name(i) },
                { "overwrite", false }, { "transferId", item_id(static_cast<std::size_t>(i)) } });
        return { { "profile", server.profile() }, { "direction", "upload" }, { "items", items },
            { "folders", json::array({ "/up" }) } };
    }

    // The server takes "/up/..." as a path below its own root, so the test looks for the file
    // under root().
    bool published(int i) const { return std::filesystem::exists(server.root() + "/up/" + name(i)); }
    bool equal(int i) const { return same_contents(server.root() + "/up/" + name(i), local / name(i)); }

    FaultSftpServer server;
    TransferCommands commands;
    Sandbox local;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
};

} // namespace

TEST_F(TransferBatchFaults, AConnectionCutInTheMiddleFailsOneItemAndTheRestGoOnOverANewSession)
{
    // The cut falls inside the second item. Every connection is cut at that count, so the new session
    // carries one item less than that.
    server.set_faults({ { "drop_after_written", SIZE + SIZE / 2 } });
    auto output = commands.run("transfer_batch", request({ 0, 1, 2 }));
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    auto items = json::parse(output.standard_output)["items"];
    EXPECT_TRUE(items[0]["message"].is_null()) << items[0];
    // The batch does not try the cut item again by itself; it reports the error and goes on to the
    // next.
    EXPECT_TRUE(items[1]["message"].is_string()) << items[1];
    EXPECT_TRUE(items[2]["message"].is_null()) << items[2];
    EXPECT_TRUE(equal(0));
    EXPECT_FALSE(published(1));
    EXPECT_TRUE(equal(2));
    // The cut item kept its checkpoint and resumes on its own.
    EXPECT_EQ(commands.journals(), std::vector<std::string> { item_id(1) + ".json" });
    // Must come before the second run, so that no fault is left to disturb the resumed transfer.
    server.set_faults(json::object());
    auto again = commands.run("transfer_batch", request({ 1 }));
    ASSERT_EQ(again.exit_code, 0) << again.standard_error;
    auto resumed = json::parse(again.standard_output)["items"][0];
    EXPECT_GT(resumed["outcome"]["resumedBytes"].get<std::uint64_t>(), 0U) << resumed;
    EXPECT_TRUE(equal(1));
}

TEST_F(TransferBatchFaults, AKilledBatchResumesItemByItem)
{
    // 7,865,152 bytes: items 0 and 1 in full and half of item 2. The connection is held open
    // rather than cut, so the command is still in the middle of the item when it is killed.
    server.set_faults({ { "pause_after_written", 2 * SIZE + SIZE / 2 } });
    {
        BackgroundCommand running("transfer_batch", request({ 0, 1, 2, 3 }), commands.environment());
        // Waiting for the pause fixes the moment of the kill; without it the kill could fall
        // before any item was published.
        ASSERT_TRUE(server.wait_until_reached("pause_after_written"));
        running.kill();
    }
    server.set_faults(json::object());
    EXPECT_TRUE(equal(0));
    EXPECT_TRUE(equal(1));
    EXPECT_FALSE(published(2));
    EXPECT_FALSE(published(3));

    // Run again for what was not published: the cut item resumes from its partial, the next starts.
    auto output = commands.run("transfer_batch", request({ 2, 3 }));
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    auto items = json::parse(output.standard_output)["items"];
    EXPECT_GT(items[0]["outcome"]["resumedBytes"].get<std::uint64_t>(), 0U) << items[0];
    // Item 3 had not begun when the command was killed, so it must start from zero rather than
    // claim resumed bytes.
    EXPECT_EQ(items[1]["outcome"]["resumedBytes"], 0) << items[1];
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(equal(i)) << i;
    // Resuming uses up what the killed run left behind: no partial file and no checkpoint may
    // outlive the second batch.
    EXPECT_TRUE(staging_files(server.root() + "/up").empty());
    EXPECT_TRUE(commands.journals().empty());
}
