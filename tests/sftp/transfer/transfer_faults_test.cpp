// Transfers that are cut, killed, raced or tampered with, against the scriptable fault server: the
// destination ends complete and verified, or untouched.
#include "../../servers/fault_server.h"
#include "../../servers/no_link_mount.h"
#include "transfer_fixture.h"

#include <sftp/remote_queries.h>
#include <sftp/session.h>
#include <sftp/transfer/remote_pipeline.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;

namespace {

constexpr std::uint64_t SIZE = 8 * 1024 * 1024 + 4321;
constexpr char const* ID = "5e000000-0000-4000-8000-000000000001";

class TransferFaults : public ::testing::Test
{
protected:
    TransferFaults() { write_pattern_file(local / "source.bin", SIZE, 7); }

    json upload_request(json profile = {}) const
    {
        return { { "profile", profile.is_null() ? server.profile() : profile },
            { "localPath", local / "source.bin" }, { "remotePath", "/dest.bin" }, { "overwrite", false },
            { "transferId", ID } };
    }
    json download_request() const
    {
        return { { "profile", server.profile() }, { "remotePath", "/remote.bin" },
            { "localPath", local / "dest.bin" }, { "overwrite", false }, { "transferId", ID } };
    }
    std::string remote_staging() const
    {
        auto files = staging_files(server.root());
        EXPECT_EQ(files.size(), 1U);
        return files.empty() ? "" : files[0];
    }
    std::string local_staging() const
    {
        auto files = staging_files(local.path());
        EXPECT_EQ(files.size(), 1U);
        return files.empty() ? "" : files[0];
    }
    static std::string last_line(ProcessOutput const& output)
    {
        auto text = output.standard_error;
        text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
    static json outcome(ProcessOutput const& output)
    {
        EXPECT_EQ(output.exit_code, 0) << output.standard_error;
        return output.exit_code == 0 ? json::parse(output.standard_output) : json();
    }
    // Starts `command`, waits until the server reached `fault`, and kills vellart-cmd there.
    void kill_at(std::string const& command, json const& request, std::string const& fault)
    {
        BackgroundCommand running(command, request, commands.environment());
        ASSERT_TRUE(server.wait_until_reached(fault)) << fault;
        running.kill();
    }
    // Starts `command`, lets `change` act while the server is paused at `fault`, then lets it finish.
    template<typename Change>
    ProcessOutput change_at(
        std::string const& command, json const& request, std::string const& fault, Change change)
    {
        ProcessOutput output;
        std::thread run([&] { output = commands.run(command, request); });
        EXPECT_TRUE(server.wait_until_reached(fault)) << fault;
        change();
        server.release(fault);
        run.join();
        return output;
    }

    FaultSftpServer server;
    TransferCommands commands;
    Sandbox local;
    ScopedEnvironment no_agent { "SSH_AUTH_SOCK", std::nullopt };
};

} // namespace

TEST_F(TransferFaults, AnUploadCutAt40PercentResumesAndCopiesOnlyTheRest)
{
    constexpr std::uint64_t CUT = SIZE * 2 / 5;
    server.set_faults({ { "drop_after_written", CUT } });
    auto cpu_before = ended_children_cpu_time();
    auto cut = commands.run("upload_file", upload_request());
    EXPECT_EQ(cut.exit_code, 1);
    // A connection cut in the middle of a packet ends the run at once: no later call (closing the
    // channels, the goodbye) waits and retries on it until its time limit, spinning meanwhile.
    EXPECT_LT((ended_children_cpu_time() - cpu_before).count(), 10.0);
    // The server stored CUT bytes of the writes in flight on several channels, not necessarily in file
    // order: the staging file holds the source up to `kept`, and above it may lack requests that never
    // ran (holes of zeros) up to its length.
    auto const staged = std::filesystem::file_size(remote_staging());
    auto const kept = matching_prefix(remote_staging(), local / "source.bin");
    EXPECT_GE(staged, CUT);
    EXPECT_GT(kept, 0U);
    EXPECT_LE(kept, CUT);
    EXPECT_FALSE(std::filesystem::exists(server.root() + "/dest.bin"));
    // Progress counts only what the server acknowledged: never more than it holds in order.
    for (auto const& event : progress_events(cut))
        EXPECT_LE(event["bytes"].get<std::uint64_t>(), kept) << event;

    // Copying more than the rest would reach this cut.
    server.set_faults({ { "drop_after_written", SIZE - kept + 1 } });
    auto resumed = commands.run("upload_file", upload_request());
    EXPECT_EQ(outcome(resumed)["resumedBytes"], kept);
    EXPECT_EQ(outcome(resumed)["remoteFsync"], true);
    auto events = progress_events(resumed);
    EXPECT_EQ(first_of_phase(events, "checking"),
        (json { { "transferId", ID }, { "bytes", 0 }, { "total", SIZE }, { "resumedBytes", staged },
            { "phase", "checking" }, { "passBytes", 0 }, { "passTotal", staged } }));
    EXPECT_EQ(first_of_phase(events, "transferring")["bytes"], kept);
    EXPECT_EQ(first_of_phase(events, "transferring")["resumedBytes"], kept);
    EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
    EXPECT_TRUE(staging_files(server.root()).empty());
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferFaults, ADownloadCutMidCopyResumesFromTheStagedLength)
{
    write_pattern_file(server.root() + "/remote.bin", SIZE, 3);
    // Hashing reads the source once; the copy is cut 40 % into the second reading.
    server.set_faults({ { "drop_after_read", SIZE + SIZE * 2 / 5 } });
    auto cut = commands.run("download_file", download_request());
    EXPECT_EQ(cut.exit_code, 1);
    auto staged = std::filesystem::file_size(local_staging());
    EXPECT_GT(staged, 0U);
    EXPECT_LT(staged, SIZE);
    // Progress counts only what is stored.
    for (auto const& event : progress_events(cut))
        EXPECT_LE(event["bytes"].get<std::uint64_t>(), staged) << event;
    EXPECT_FALSE(std::filesystem::exists(local / "dest.bin"));

    server.set_faults(json::object());
    auto resumed = commands.run("download_file", download_request());
    EXPECT_EQ(outcome(resumed)["resumedBytes"], staged);
    EXPECT_FALSE(outcome(resumed).contains("remoteFsync"));
    EXPECT_EQ(file_sha256(local / "dest.bin"), file_sha256(server.root() + "/remote.bin"));
    EXPECT_TRUE(staging_files(local.path()).empty());
}

TEST_F(TransferFaults, ServerWithoutFsyncCompletesWithRemoteFsyncFalse)
{
    FaultSftpServer no_fsync({ "fsync@openssh.com" });
    auto request = upload_request(no_fsync.profile());
    request.erase("transferId");
    auto done = commands.run("upload_file", request);
    EXPECT_EQ(outcome(done)["remoteFsync"], false);
    EXPECT_EQ(file_sha256(no_fsync.root() + "/dest.bin"), file_sha256(local / "source.bin"));
}

TEST_F(TransferFaults, KilledAtEachDurableStepTheNextRunFinishesTheUpload)
{
    struct Case
    {
        char const* fault;
        json value;
        bool published_before_kill;
        std::optional<std::uint64_t> resumed; // in the run after the kill; none: what the staging holds
        bool staged_in_next_run;
    };
    for (auto const& [fault, value, published_before_kill, resumed, staged_in_next_run] :
        std::to_array<Case>({
            { "pause_on_open", ".vellart-", false, 0, true }, // the journal was written first
            { "pause_after_written", SIZE / 3, false, std::nullopt, true },
            { "pause_before_rename", true, false, SIZE, true },
            { "pause_after_rename", true, true, SIZE, false },
        })) {
        SCOPED_TRACE(fault);
        server.set_faults({ { fault, value } });
        kill_at("upload_file", upload_request(), fault);
        ASSERT_EQ(commands.journals(), std::vector<std::string> { std::string(ID) + ".json" });
        auto journal = json::parse(read_whole(commands.journal_path(ID)));
        EXPECT_EQ(journal["publishing"], std::string(fault).ends_with("rename"));
        EXPECT_EQ(std::filesystem::exists(server.root() + "/dest.bin"), published_before_kill);

        // Writes in flight on other channels went on while one waited at the fault: the resumed run
        // keeps what matches the source.
        auto expected_resumed = resumed ? *resumed : matching_prefix(remote_staging(), local / "source.bin");
        server.set_faults(json::object());
        auto finished = commands.run("upload_file", upload_request());
        auto result = outcome(finished);
        EXPECT_EQ(result["resumedBytes"], expected_resumed);
        EXPECT_EQ(result.contains("remoteFsync"), staged_in_next_run);
        if (!staged_in_next_run) {
            EXPECT_EQ(passes(progress_events(finished)), std::vector<std::string> { "preparing" });
        }
        EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
        EXPECT_TRUE(staging_files(server.root()).empty());
        EXPECT_TRUE(commands.journals().empty());
        std::filesystem::remove(server.root() + "/dest.bin");
    }
}

TEST_F(TransferFaults, KilledMidDownloadOrAfterPublishingTheNextRunFinishesIt)
{
    write_pattern_file(server.root() + "/remote.bin", SIZE, 5);
    server.set_faults({ { "pause_after_read", SIZE + SIZE / 2 } });
    kill_at("download_file", download_request(), "pause_after_read");
    EXPECT_FALSE(std::filesystem::exists(local / "dest.bin"));
    auto staged = std::filesystem::file_size(local_staging());

    server.set_faults(json::object());
    auto const journal = read_whole(commands.journal_path(ID));
    auto finished = commands.run("download_file", download_request());
    EXPECT_EQ(outcome(finished)["resumedBytes"], staged);
    EXPECT_EQ(file_sha256(local / "dest.bin"), file_sha256(server.root() + "/remote.bin"));
    EXPECT_TRUE(commands.journals().empty());

    // What a kill between the local publishing and the journal's removal leaves behind: the journal
    // marked publishing and the complete destination. The next run only confirms it.
    ASSERT_TRUE(journal.ends_with(R"("publishing":false})"));
    std::ofstream(commands.journal_path(ID))
        << journal.substr(0, journal.size() - std::string_view("false}").size()) + "true}";
    auto confirmed = commands.run("download_file", download_request());
    EXPECT_EQ(confirmed.standard_output,
        nlohmann::ordered_json(
            { { "direction", "download" }, { "source", "/remote.bin" }, { "destination", local / "dest.bin" },
                { "bytes", SIZE }, { "hostFingerprint", server.fingerprint() }, { "resumedBytes", SIZE } })
                .dump()
            + "\n");
    EXPECT_EQ(passes(progress_events(confirmed)), std::vector<std::string> { "preparing" });
    EXPECT_TRUE(commands.journals().empty());
    EXPECT_EQ(file_sha256(local / "dest.bin"), file_sha256(server.root() + "/remote.bin"));
}

TEST_F(TransferFaults, RefusedResumesLeaveJournalAndStagingUntouched)
{
    server.set_faults({ { "drop_after_written", SIZE / 2 } });
    EXPECT_EQ(commands.run("upload_file", upload_request()).exit_code, 1);
    server.set_faults(json::object());
    auto const journal = read_whole(commands.journal_path(ID));
    auto const staging = remote_staging();
    auto const staged = read_whole(staging);

    auto check_untouched = [&](char const* what) {
        EXPECT_EQ(read_whole(commands.journal_path(ID)), journal) << what;
        EXPECT_EQ(read_whole(staging), staged) << what;
        EXPECT_FALSE(std::filesystem::exists(server.root() + "/dest.bin")) << what;
    };
    constexpr char const* BINDING_MESSAGE
        = "Resume requires the original server, user, paths and overwrite choice.";
    struct Case
    {
        char const* key;
        json value;
    };
    for (auto const& [key, value] : std::to_array<Case>({
             { "host", "localhost" },
             { "username", "someone" },
             { "expectedFingerprint", "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" },
             { "port", 1 },
         })) {
        auto request = upload_request();
        request["profile"][key] = value;
        EXPECT_EQ(last_line(commands.run("upload_file", request)), BINDING_MESSAGE) << key;
        check_untouched(key);
    }
    auto overwrite = upload_request();
    overwrite["overwrite"] = true;
    EXPECT_EQ(last_line(commands.run("upload_file", overwrite)), BINDING_MESSAGE);
    auto other_path = upload_request();
    other_path["remotePath"] = "dest.bin";
    EXPECT_EQ(last_line(commands.run("upload_file", other_path)), BINDING_MESSAGE);
    check_untouched("overwrite and path");

    // The source changed since the journal was written.
    auto const original = read_whole(local / "source.bin");
    flip_byte(local / "source.bin", SIZE - 1);
    EXPECT_EQ(last_line(commands.run("upload_file", upload_request())),
        "The original source changed. Discard the partial and start a new transfer.");
    check_untouched("changed source");
    local.write_file("source.bin", original);

    // The saved partial no longer matches the source, or is longer than it.
    flip_byte(staging, 10);
    EXPECT_EQ(last_line(commands.run("upload_file", upload_request())),
        "Saved partial differs from the source. Discard the partial before starting over.");
    flip_byte(staging, 10);
    std::ofstream(staging, std::ios::binary | std::ios::app) << std::string(SIZE, 'x');
    auto const longer = read_whole(staging);
    EXPECT_EQ(last_line(commands.run("upload_file", upload_request())),
        "Saved partial is larger than its original source file.");
    EXPECT_EQ(read_whole(staging), longer);
    EXPECT_EQ(read_whole(commands.journal_path(ID)), journal);
}

TEST_F(TransferFaults, StagedBytesThatFailVerificationAreNeverPublished)
{
    server.set_faults({ { "pause_on_fsync", true } });
    auto upload = change_at(
        "upload_file", upload_request(), "pause_on_fsync", [&] { flip_byte(remote_staging(), 0); });
    EXPECT_EQ(last_line(upload), "Staged bytes failed checksum verification; destination was preserved.");
    EXPECT_FALSE(std::filesystem::exists(server.root() + "/dest.bin"));
    EXPECT_EQ(json::parse(read_whole(commands.journal_path(ID)))["publishing"], false);

    write_pattern_file(server.root() + "/remote.bin", SIZE, 9);
    auto request = download_request();
    request["transferId"] = "5e000000-0000-4000-8000-000000000002";
    server.set_faults({ { "pause_at_end_of_pass", 2 } }); // the copy has read the whole source
    auto download
        = change_at("download_file", request, "pause_at_end_of_pass", [&] { flip_byte(local_staging(), 0); });
    EXPECT_EQ(last_line(download), "Staged bytes failed checksum verification; destination was preserved.");
    EXPECT_FALSE(std::filesystem::exists(local / "dest.bin"));
}

TEST_F(TransferFaults, ASourceThatGrowsOrShrinksDuringTheCopyIsRefused)
{
    // The upload reads up to PIPELINE_IN_FLIGHT bytes ahead of what the server stored: a source well
    // beyond that, changed while the server has stored its first megabyte, still has its second half
    // unread when it is cut there.
    constexpr std::uint64_t LONGER = 3 * SIZE;
    static_assert(LONGER / 2 > 1024 * 1024 + PIPELINE_IN_FLIGHT + PIPELINE_REQUEST_SIZE);
    write_pattern_file(local / "source.bin", LONGER, 16);
    auto const original = read_whole(local / "source.bin");
    auto const source = local / "source.bin";
    // Each change is one step for a reader: appending, or cutting the file short. Rewriting the file
    // would let the copy see it empty for a moment.
    struct Case
    {
        std::function<void()> change;
        char const* message;
    };
    for (auto const& [change, message] : std::to_array<Case>({
             { [&] { std::ofstream(source, std::ios::binary | std::ios::app) << "more"; },
                 "Source grew during transfer. The destination was preserved." },
             { [&] { std::filesystem::resize_file(source, LONGER / 2); },
                 "Source changed or ended before the expected byte count." },
         })) {
        auto request = upload_request();
        request.erase("transferId");
        server.set_faults({ { "pause_after_written", 1024 * 1024 } });
        auto output = change_at("upload_file", request, "pause_after_written", change);
        EXPECT_EQ(last_line(output), message);
        EXPECT_FALSE(std::filesystem::exists(server.root() + "/dest.bin"));
        EXPECT_TRUE(staging_files(server.root()).empty()) << "a run without ID leaves nothing behind";
        local.write_file("source.bin", original);
    }

    write_pattern_file(server.root() + "/remote.bin", SIZE, 4);
    server.set_faults({ { "pause_after_read", SIZE + SIZE / 4 } });
    auto grown = change_at("download_file", download_request(), "pause_after_read",
        [&] { std::ofstream(server.root() + "/remote.bin", std::ios::binary | std::ios::app) << "more"; });
    EXPECT_EQ(last_line(grown), "Source grew during transfer. The destination was preserved.");
    EXPECT_FALSE(std::filesystem::exists(local / "dest.bin"));
}

TEST_F(TransferFaults, ADestinationThatAppearsDuringTheDownloadIsNeverReplaced)
{
    write_pattern_file(server.root() + "/remote.bin", SIZE, 6);
    server.set_faults({ { "pause_at_end_of_pass", 2 } });
    auto raced = change_at("download_file", download_request(), "pause_at_end_of_pass",
        [&] { local.write_file("dest.bin", "someone else's"); });
    EXPECT_EQ(last_line(raced), "Could not publish the file without overwriting: File exists (os error 17)");
    EXPECT_EQ(local.read_file("dest.bin"), "someone else's");
    EXPECT_EQ(file_sha256(local_staging()), file_sha256(server.root() + "/remote.bin"));
}

TEST_F(TransferFaults, ARunningTransferExcludesEveryOtherCommandOnItsCheckpoint)
{
    server.set_faults({ { "pause_after_written", SIZE / 2 } });
    ProcessOutput first;
    std::thread run([&] { first = commands.run("upload_file", upload_request()); });
    ASSERT_TRUE(server.wait_until_reached("pause_after_written"));

    auto same_group = upload_request();
    same_group["transferId"] = "5EFFFFFF-0000-4000-8000-000000000009";
    same_group["remotePath"] = "/other.bin";
    for (auto const& [command, request] : std::to_array<std::pair<char const*, json>>({
             { "upload_file", upload_request() },
             { "upload_file", same_group },
             { "discard_transfer", { { "profile", server.profile() }, { "transferId", ID } } },
         })) {
        auto output = commands.run(command, request);
        EXPECT_EQ(output.exit_code, 1);
        EXPECT_EQ(output.standard_error, "Another transfer is updating this checkpoint. Try again.\n")
            << command;
    }
    server.release("pause_after_written");
    run.join();
    EXPECT_EQ(outcome(first)["resumedBytes"], 0);
    EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
}

TEST_F(TransferFaults, DiscardRemovesDownloadAndUploadPartialsButNeverTheDestination)
{
    // A download partial needs no server and no profile.
    write_pattern_file(server.root() + "/remote.bin", SIZE, 2);
    server.set_faults({ { "drop_after_read", SIZE + SIZE / 2 } });
    EXPECT_EQ(commands.run("download_file", download_request()).exit_code, 1);
    ASSERT_EQ(staging_files(local.path()).size(), 1U);
    auto discarded = commands.run("discard_transfer", { { "profile", nullptr }, { "transferId", ID } });
    EXPECT_EQ(discarded.exit_code, 0) << discarded.standard_error;
    EXPECT_TRUE(staging_files(local.path()).empty());
    EXPECT_TRUE(commands.journals().empty());

    // An upload partial whose staging file is already gone on the server still loses its journal.
    server.set_faults({ { "drop_after_written", SIZE / 2 } });
    EXPECT_EQ(commands.run("upload_file", upload_request()).exit_code, 1);
    std::filesystem::remove(remote_staging());
    server.set_faults(json::object());
    discarded = commands.run("discard_transfer", { { "profile", server.profile() }, { "transferId", ID } });
    EXPECT_EQ(discarded.exit_code, 0) << discarded.standard_error;
    EXPECT_TRUE(commands.journals().empty());

    // After a kill past publishing, discarding removes the checkpoint and keeps the published file.
    server.set_faults({ { "pause_after_rename", true } });
    kill_at("upload_file", upload_request(), "pause_after_rename");
    server.set_faults(json::object());
    discarded = commands.run("discard_transfer", { { "profile", server.profile() }, { "transferId", ID } });
    EXPECT_EQ(discarded.exit_code, 0) << discarded.standard_error;
    EXPECT_TRUE(commands.journals().empty());
    EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
}

TEST_F(TransferFaults, AnUploadWithoutOverwriteNeverReplacesAFileThatAppearsOnTheServer)
{
    // One server offers hard links (publishing cannot replace at all); the other does not: the name is
    // checked again right before the rename, and a rename that refuses a taken name is told apart.
    FaultSftpServer without_links({ "hardlink@openssh.com" });
    struct Case
    {
        FaultSftpServer const& server;
        char const* fault;
        bool replacing_rename;
    };
    for (auto const& [fault_server, fault, replacing_rename] : std::to_array<Case>({
             { server, "pause_after_written", true },
             { without_links, "pause_after_written", true },
             { without_links, "pause_before_rename", false },
         })) {
        SCOPED_TRACE(std::string(fault) + (&fault_server == &server ? " with links" : " without links"));
        auto request = upload_request(fault_server.profile());
        request.erase("transferId");
        json pause { { fault,
            fault == std::string_view("pause_after_written") ? json(SIZE / 2) : json(true) } };
        pause["replacing_rename"] = replacing_rename;
        fault_server.set_faults(pause);
        ProcessOutput output;
        std::thread run([&] { output = commands.run("upload_file", request); });
        ASSERT_TRUE(fault_server.wait_until_reached(fault));
        std::ofstream(fault_server.root() + "/dest.bin") << "someone else's";
        fault_server.release(fault);
        run.join();
        EXPECT_EQ(last_line(output), REMOTE_DESTINATION_EXISTS);
        EXPECT_EQ(read_whole(fault_server.root() + "/dest.bin"), "someone else's");
        EXPECT_TRUE(staging_files(fault_server.root()).empty());

        // With the name free, both publish.
        std::filesystem::remove(fault_server.root() + "/dest.bin");
        fault_server.set_faults({ { "replacing_rename", replacing_rename } });
        outcome(commands.run("upload_file", request));
        EXPECT_EQ(file_sha256(fault_server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
        EXPECT_TRUE(staging_files(fault_server.root()).empty());
        std::filesystem::remove(fault_server.root() + "/dest.bin");
    }
}

TEST_F(TransferFaults, AnUploadWithOverwriteReplacesTheDestination)
{
    std::ofstream(server.root() + "/dest.bin") << "old bytes";
    auto request = upload_request();
    request["overwrite"] = true;
    outcome(commands.run("upload_file", request));
    EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
    EXPECT_TRUE(staging_files(server.root()).empty());
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferFaults, AnUploadWithOverwriteReplacesTheDestinationOnAServerWithoutPosixRename)
{
    // Without the extension: a plain rename that replaces, as rename() does, and one that refuses a
    // taken name, as OpenSSH's does (the old file then moves aside first).
    FaultSftpServer without_posix_rename({ "posix-rename@openssh.com" });
    auto request = upload_request(without_posix_rename.profile());
    request["overwrite"] = true;
    request.erase("transferId");
    auto const destination = without_posix_rename.root() + "/dest.bin";
    for (bool replacing_rename : { true, false }) {
        SCOPED_TRACE(replacing_rename ? "replacing rename" : "refusing rename");
        std::ofstream(destination) << "old bytes";
        without_posix_rename.set_faults({ { "replacing_rename", replacing_rename } });
        outcome(commands.run("upload_file", request));
        EXPECT_EQ(file_sha256(destination), file_sha256(local / "source.bin"));
        EXPECT_TRUE(staging_files(without_posix_rename.root()).empty());
        EXPECT_TRUE(commands.journals().empty());
    }

    // A folder at the name is never moved aside to make room.
    std::filesystem::remove(destination);
    std::filesystem::create_directory(destination);
    std::ofstream(destination + "/inside") << "kept";
    auto refused = commands.run("upload_file", request);
    EXPECT_EQ(last_line(refused), "remote finalize refused: [SFTP(4)] failure");
    EXPECT_EQ(read_whole(destination + "/inside"), "kept");
    EXPECT_TRUE(staging_files(without_posix_rename.root()).empty());
}

TEST_F(TransferFaults, AServerWithoutTheSftpSubsystemIsNamedAsSuch)
{
    FaultSftpServer without_sftp({}, std::nullopt, false);
    constexpr std::string_view MESSAGE
        = "The server accepts SSH sign-in but offers no SFTP subsystem, so files cannot be listed or moved "
          "there. Ask its administrator to enable SFTP. [Session(-21)] Unable to request SFTP subsystem";
    auto listing = run_cmd("list_remote", { { "profile", without_sftp.profile() }, { "path", "/" } });
    EXPECT_EQ(last_line(listing), MESSAGE);
    auto upload = commands.run("upload_file", upload_request(without_sftp.profile()));
    EXPECT_EQ(last_line(upload), MESSAGE);
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferFaults, ACutRunWithoutIdNamesTheIdThatResumesOrDiscardsWhatItLeft)
{
    auto request = upload_request();
    request.erase("transferId");
    server.set_faults({ { "drop_after_written", SIZE / 2 } });
    auto cut = commands.run("upload_file", request);
    EXPECT_EQ(cut.exit_code, 1);
    auto message = last_line(cut);
    constexpr std::string_view LEAD = "Resume or discard it with transfer ID ";
    auto named = message.find(LEAD);
    ASSERT_NE(named, std::string::npos) << message;
    auto id = message.substr(named + LEAD.size(), 36);
    EXPECT_EQ(commands.journals(), std::vector<std::string> { id + ".json" });
    EXPECT_EQ(staging_files(server.root()).size(), 1U);

    server.set_faults(json::object());
    auto discarded
        = commands.run("discard_transfer", { { "profile", server.profile() }, { "transferId", id } });
    EXPECT_EQ(discarded.exit_code, 0) << discarded.standard_error;
    EXPECT_TRUE(staging_files(server.root()).empty());
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferFaults, BrokenCheckpointsNeverBlockTheirTransferId)
{
    std::filesystem::create_directories(commands.transfers_folder());

    // A journal whose partial ID is not an ID names no staging file: discarding removes it.
    std::ofstream(commands.journal_path(ID))
        << R"({"binding":{"direction":"Download","local":"/tmp/x","remote":"/x","host":"h","port":22,)"
           R"("user":"u","pin":"p","overwrite":false},"partial_id":"not-an-id","digest":"d","bytes":1,)"
           R"("publishing":false})";
    auto discarded = commands.run("discard_transfer", { { "profile", nullptr }, { "transferId", ID } });
    EXPECT_EQ(discarded.exit_code, 0) << discarded.standard_error;
    EXPECT_TRUE(commands.journals().empty());

    // A FIFO at the journal's name is refused at once, never waited on. Should a run wait anyway, the
    // watchdog opens the FIFO for writing, which lets it go on with an empty journal.
    ASSERT_EQ(::mkfifo(commands.journal_path(ID).c_str(), 0600), 0);
    std::atomic<bool> finished { false };
    std::thread watchdog([&] {
        for (int polls = 0; polls < 600 && !finished; ++polls) {
            int fd = ::open(commands.journal_path(ID).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (auto const& [command, arguments] : std::to_array<std::pair<char const*, json>>({
             { "upload_file", upload_request() },
             { "discard_transfer", { { "profile", server.profile() }, { "transferId", ID } } },
         }))
        EXPECT_EQ(last_line(commands.run(command, arguments)), "The transfer journal is not a regular file")
            << command;
    finished = true;
    watchdog.join();
    std::filesystem::remove(commands.journal_path(ID));

    // Something other than a lock file at the lock's name.
    std::filesystem::remove(commands.transfers_folder() + "/checkpoint-5e.lock");
    std::filesystem::create_directory(commands.transfers_folder() + "/checkpoint-5e.lock");
    EXPECT_EQ(last_line(commands.run("upload_file", upload_request())),
        "Another transfer is updating this checkpoint. Try again.");
}

TEST_F(TransferFaults, StagingStaysOwnerOnlyOnAServerThatIgnoresTheOpenMode)
{
    ::chmod((local / "source.bin").c_str(), 0640);
    server.set_faults({ { "ignore_open_mode", true }, { "pause_after_written", SIZE / 2 } });
    auto output = change_at("upload_file", upload_request(), "pause_after_written", [&] {
        EXPECT_EQ(std::filesystem::status(remote_staging()).permissions(), std::filesystem::perms(0600));
    });
    EXPECT_FALSE(outcome(output).contains("stagedReadableByOthers"));
    // Verified and published, the file takes its source's mode, as `sftp put` gives it.
    EXPECT_EQ(
        std::filesystem::status(server.root() + "/dest.bin").permissions(), std::filesystem::perms(0640));
}

TEST_F(TransferFaults, AnUploadSaysWhenTheServerLeftItsStagingFileReadableToOthers)
{
    // The server creates files 0644 whatever the client asks and refuses to change their mode: the
    // upload still goes through, and its outcome says the partial was readable while it was staged.
    server.set_faults({ { "ignore_open_mode", true }, { "refuse_setstat", true } });
    auto request = upload_request();
    request.erase("transferId");
    auto done = outcome(commands.run("upload_file", request));
    EXPECT_EQ(done["stagedReadableByOthers"], true);
    EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
}

TEST_F(TransferFaults, ReadsStayWithinTheFileAndShortAnswersAreContinued)
{
    write_pattern_file(server.root() + "/remote.bin", SIZE, 8);
    outcome(commands.run("download_file", download_request()));
    EXPECT_EQ(file_sha256(local / "dest.bin"), file_sha256(server.root() + "/remote.bin"));
    // One read at the end per pass over the file finds that end: hashing, then copying.
    EXPECT_LE(server.reads_past_end(), 2);

    // A server that answers every read with at most 1000 bytes.
    constexpr std::uint64_t SHORT_SIZE = 300 * 1024 + 17;
    write_pattern_file(server.root() + "/short.bin", SHORT_SIZE, 9);
    server.set_faults({ { "short_reads", 1000 } });
    auto request = download_request();
    request["remotePath"] = "/short.bin";
    request["localPath"] = local / "short.bin";
    request.erase("transferId");
    outcome(commands.run("download_file", request));
    EXPECT_EQ(file_sha256(local / "short.bin"), file_sha256(server.root() + "/short.bin"));
}

TEST_F(TransferFaults, AServerThatCannotFstatAHandleStillGetsPipelinedTransfers)
{
    write_pattern_file(server.root() + "/remote.bin", SIZE, 12);
    auto download = download_request();
    download.erase("transferId");
    auto upload = upload_request();
    upload.erase("transferId");
    server.set_faults({ { "refuse_fstat", true } });
    for (auto const& [command, request, source, destination] :
        std::to_array<std::tuple<char const*, json, std::string, std::string>>({
            { "download_file", download, server.root() + "/remote.bin", local / "dest.bin" },
            { "upload_file", upload, local / "source.bin", server.root() + "/dest.bin" },
        })) {
        SCOPED_TRACE(command);
        auto const channels_before = server.sftp_channels();
        outcome(commands.run(command, request));
        EXPECT_TRUE(same_contents(destination, source));
        EXPECT_GT(server.sftp_channels() - channels_before, 2) << "the file went through one channel";
    }

    // The file's identity is still checked: one replaced while a channel opens it is refused.
    std::filesystem::remove(local / "dest.bin");
    server.set_faults({ { "refuse_fstat", true }, { "pause_on_open", "remote.bin" } });
    auto replaced = change_at("download_file", download, "pause_on_open", [&] {
        write_pattern_file(server.root() + "/remote.bin.new", SIZE / 2, 13);
        std::filesystem::rename(server.root() + "/remote.bin.new", server.root() + "/remote.bin");
    });
    EXPECT_EQ(last_line(replaced), "Source changed or ended before the expected byte count.");
    EXPECT_FALSE(std::filesystem::exists(local / "dest.bin"));
}

TEST_F(TransferFaults, AnUploadIsReadBackAsStoredFromAServerWhoseHandlesKnowOnlyTheirOwnWrites)
{
    // Each channel wrote part of the staging file; reading it back through those same handles would
    // find the end early on every channel that did not write the last bytes.
    server.set_faults({ { "handle_lengths", true } });
    auto request = upload_request();
    request.erase("transferId");
    outcome(commands.run("upload_file", request));
    EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
}

TEST_F(TransferFaults, ReadsLearnTheLargestAnswerOfAServerThatAnswersShort)
{
    // Every read answered with at most 32 KiB: after the first short answer, reads ask for what the
    // server answers, so short answers stop at those already in flight instead of one per request.
    constexpr std::uint64_t LARGE = 16 * 1024 * 1024 + 999;
    write_pattern_file(server.root() + "/remote.bin", LARGE, 14);
    write_pattern_file(local / "source.bin", LARGE, 15);
    auto download = download_request();
    download.erase("transferId");
    auto upload = upload_request();
    upload.erase("transferId");
    server.set_faults({ { "short_reads", 32 * 1024 } });
    for (auto const& [command, request, source, destination] :
        std::to_array<std::tuple<char const*, json, std::string, std::string>>({
            { "download_file", download, server.root() + "/remote.bin", local / "dest.bin" },
            { "upload_file", upload, local / "source.bin", server.root() + "/dest.bin" },
        })) {
        SCOPED_TRACE(command);
        auto const short_before = server.short_answers();
        outcome(commands.run(command, request));
        EXPECT_TRUE(same_contents(destination, source));
        EXPECT_LE(server.short_answers() - short_before,
            static_cast<int>(PIPELINE_IN_FLIGHT / PIPELINE_REQUEST_SIZE) + 1);
    }

    // A server whose answer size varies: reads asked for separately may overlap what a read brought
    // after all, or leave a gap that is asked for then.
    for (auto const& caps : std::to_array<json>({
             { 32 * 1024, 64 * 1024 },
             { 40000, 16 * 1024, 5000, 100000, 8192 },
         })) {
        SCOPED_TRACE(caps.dump());
        server.set_faults({ { "read_caps", caps } });
        std::filesystem::remove(local / "dest.bin");
        outcome(commands.run("download_file", download));
        EXPECT_TRUE(same_contents(local / "dest.bin", server.root() + "/remote.bin"));
    }
}

TEST_F(TransferFaults, ReadsAskForTheLargestReadTheServerStatesWithinBounds)
{
    // No statement: 64 KiB; a statement within bounds is followed; below 64 KiB, short answers are
    // continued instead; above 255 KiB, the bound holds.
    struct Case
    {
        std::optional<std::uint64_t> stated;
        std::uint64_t asked;
    };
    for (auto const& [stated, asked] : std::to_array<Case>({
             { std::nullopt, 64 * 1024 },
             { 100000, 100000 },
             { 1000, 64 * 1024 },
             { 0, 64 * 1024 },
             { 16 * 1024 * 1024, 255 * 1024 },
         })) {
        SCOPED_TRACE(stated.value_or(-1));
        FaultSftpServer stating({}, stated);
        write_pattern_file(stating.root() + "/remote.bin", SIZE, 11);
        auto request = download_request();
        request["profile"] = stating.profile();
        request.erase("transferId");
        std::filesystem::remove(local / "dest.bin");
        outcome(commands.run("download_file", request));
        EXPECT_TRUE(same_contents(local / "dest.bin", stating.root() + "/remote.bin"));
        EXPECT_EQ(stating.largest_read(), asked);
    }
}

TEST_F(TransferFaults, AMalformedAnswerToTheLimitsRequestStopsTheTransferAndSaysSo)
{
    FaultSftpServer stating({}, 100000);
    stating.set_faults({ { "malformed_limits", true } });
    write_pattern_file(stating.root() + "/remote.bin", SIZE, 13);
    auto download = download_request();
    download["profile"] = stating.profile();
    download.erase("transferId");
    auto upload = upload_request(stating.profile());
    upload.erase("transferId");
    struct Case
    {
        char const* command;
        json request;
        char const* message;
    };
    for (auto const& [command, request, message] : std::to_array<Case>({
             { "download_file", download,
                 "the server answered the request for its limits with something else" },
             { "upload_file", upload,
                 "Could not open the private remote staging file: the server answered the request for its "
                 "limits with something else" },
         })) {
        SCOPED_TRACE(command);
        auto output = commands.run(command, request);
        EXPECT_EQ(output.exit_code, 1);
        EXPECT_EQ(last_line(output), message);
    }
    EXPECT_FALSE(std::filesystem::exists(local / "dest.bin"));
    EXPECT_FALSE(std::filesystem::exists(stating.root() + "/dest.bin"));
    EXPECT_TRUE(staging_files(local.path()).empty());
    EXPECT_TRUE(staging_files(stating.root()).empty());
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferFaults, DownloadsArePublishedOnAFileSystemWithoutHardLinks)
{
    NoLinkMount mount;
    if (!mount.mounted())
        GTEST_SKIP() << mount.reason();
    write_pattern_file(server.root() + "/remote.bin", SIZE, 10);
    auto request = download_request();
    request["localPath"] = mount.path() + "/dest.bin";
    outcome(commands.run("download_file", request));
    EXPECT_EQ(file_sha256(mount.path() + "/dest.bin"), file_sha256(server.root() + "/remote.bin"));
    EXPECT_TRUE(staging_files(mount.path()).empty());

    // A file that appears under the name while the download runs is never replaced.
    std::filesystem::remove(mount.path() + "/dest.bin");
    server.set_faults({ { "pause_at_end_of_pass", 2 } });
    auto raced = change_at("download_file", request, "pause_at_end_of_pass",
        [&] { std::ofstream(mount.path() + "/dest.bin") << "someone else's"; });
    EXPECT_EQ(last_line(raced), "Could not publish the file without overwriting: File exists (os error 17)");
    EXPECT_EQ(read_whole(mount.path() + "/dest.bin"), "someone else's");
}

TEST_F(TransferFaults, ARemoteFlushMayTakeLongerThanAnyOtherAnswer)
{
    // A slow disk: the server answers the flush after the limit every other answer has.
    auto request = upload_request();
    request.erase("transferId");
    server.set_faults({ { "pause_on_fsync", true } });
    auto output = change_at("upload_file", request, "pause_on_fsync",
        [] { std::this_thread::sleep_for(LIBRARY_BLOCKING_TIME_LIMIT + std::chrono::seconds(2)); });
    EXPECT_EQ(outcome(output)["remoteFsync"], true);
    EXPECT_EQ(file_sha256(server.root() + "/dest.bin"), file_sha256(local / "source.bin"));
}
