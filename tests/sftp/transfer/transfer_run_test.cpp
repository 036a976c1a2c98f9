// Uploads and downloads through vellart-cmd against OpenSSH's sshd.
#include "../sftp_fixture.h"
#include "transfer_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <map>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;
using namespace std::string_literals;

namespace {

class TransferRun : public SftpServerTest
{
protected:
    json upload(std::string const& local, std::string const& remote, bool overwrite = false) const
    {
        return { { "profile", key_profile_json() }, { "localPath", local }, { "remotePath", remote },
            { "overwrite", overwrite } };
    }
    json download(std::string const& remote, std::string const& local, bool overwrite = false) const
    {
        return { { "profile", key_profile_json() }, { "remotePath", remote }, { "localPath", local },
            { "overwrite", overwrite } };
    }
    std::string remote(std::string const& name) const { return server.root() + "/" + name; }

    // A run's events go through its passes in order: reading the source, checking the saved part,
    // copying, reading back. Each pass starts at 0 of its total and its last event reaches that total;
    // in between its bytes only grow. While copying, the file's bytes grow from the resumed length to
    // the total.
    static void expect_event_sequence(
        std::vector<json> const& events, std::uint64_t total, std::uint64_t resumed)
    {
        ASSERT_GE(events.size(), 4U);
        EXPECT_EQ(events.front(),
            (json { { "transferId", events.front()["transferId"] }, { "bytes", 0 }, { "total", 0 },
                { "resumedBytes", 0 }, { "phase", "preparing" }, { "passBytes", 0 }, { "passTotal", 0 } }));
        EXPECT_EQ(passes(events),
            (std::vector<std::string> { "preparing", "checking", "transferring", "verifying" }));
        std::map<std::string, std::uint64_t> pass_totals { { "preparing", total }, { "checking", resumed },
            { "transferring", total - resumed }, { "verifying", total } };
        for (std::size_t i = 1; i < events.size(); ++i) {
            auto const& event = events[i];
            auto const& phase = event["phase"].get<std::string>();
            SCOPED_TRACE(event.dump());
            EXPECT_EQ(event["transferId"], events.front()["transferId"]);
            EXPECT_EQ(event["passTotal"], pass_totals[phase]);
            bool starts_pass = event["phase"] != events[i - 1]["phase"];
            if (starts_pass) {
                EXPECT_EQ(event["passBytes"], 0);
            } else {
                EXPECT_GE(event["passBytes"], events[i - 1]["passBytes"]);
            }
            bool ends_pass = i + 1 == events.size() || events[i + 1]["phase"] != event["phase"];
            if (ends_pass) {
                EXPECT_EQ(event["passBytes"], event["passTotal"]);
            }
            if (phase == "transferring") {
                EXPECT_EQ(event["bytes"], resumed + event["passBytes"].get<std::uint64_t>());
            }
            if (phase == "verifying") {
                EXPECT_EQ(event["bytes"], total);
            }
            if (phase != "preparing") {
                EXPECT_EQ(event["total"], total);
            }
            if (phase != "preparing" && phase != "checking") {
                EXPECT_EQ(event["resumedBytes"], resumed);
            }
        }
    }

    TransferCommands commands;
    Sandbox local;
};

} // namespace

TEST_F(TransferRun, UploadsAndDownloadsAreByteExactAndReportTheirOutcome)
{
    // The largest spans many times the bytes kept in flight (PIPELINE_IN_FLIGHT) and ends inside a request.
    for (std::uint64_t size : { 0ULL, 5ULL, 256ULL * 1024 * 1024 + 12345 }) {
        SCOPED_TRACE(size);
        auto name = "file-" + std::to_string(size) + ".bin";
        write_pattern_file(local / name, size, static_cast<unsigned>(size));
        auto digest = file_sha256(local / name);

        auto started = std::chrono::steady_clock::now();
        auto up = commands.run("upload_file", upload(local / name, remote(name)));
        auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(up.exit_code, 0) << up.standard_error;
        EXPECT_EQ(up.standard_output,
            (nlohmann::ordered_json { { "direction", "upload" }, { "source", local / name },
                 { "destination", remote(name) }, { "bytes", size }, { "hostFingerprint", fingerprint() },
                 { "remoteFsync", true }, { "resumedBytes", 0 } })
                    .dump()
                + "\n");
        EXPECT_EQ(file_sha256(remote(name)), digest);
        auto events = progress_events(up);
        expect_event_sequence(events, size, 0);
        // At most one event per 150 ms of the run, besides the first and the last of each pass.
        EXPECT_LE(events.size(),
            static_cast<std::size_t>(
                9 + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 150));
        if (size == 0) {
            EXPECT_EQ(phases(events),
                (std::vector<std::string> {
                    "preparing", "preparing", "checking", "transferring", "verifying" }));
        }

        auto back = "back-" + name;
        auto down = commands.run("download_file", download(remote(name), local / ("sub/dir/" + back)));
        ASSERT_EQ(down.exit_code, 0) << down.standard_error;
        EXPECT_EQ(down.standard_output,
            nlohmann::ordered_json({ { "direction", "download" }, { "source", remote(name) },
                                       { "destination", local / ("sub/dir/" + back) }, { "bytes", size },
                                       { "hostFingerprint", fingerprint() }, { "resumedBytes", 0 } })
                    .dump()
                + "\n");
        EXPECT_EQ(file_sha256(local / ("sub/dir/" + back)), digest);
        // Byte for byte too: the file spans many in-flight windows and ends inside a request.
        EXPECT_TRUE(same_contents(local / ("sub/dir/" + back), local / name));
        EXPECT_TRUE(same_contents(remote(name), local / name));
        expect_event_sequence(progress_events(down), size, 0);

        std::filesystem::remove(remote(name));
    }
    EXPECT_TRUE(staging_files(server.root()).empty());
    EXPECT_TRUE(staging_files(local / "sub/dir").empty());
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferRun, RefusesBadPathsAndUnreviewedArchivesBeforeConnecting)
{
    local.write_file("report.tar.gz", "not really");
    local.write_file("plain.txt", "x");
    auto unreachable = key_profile_json();
    unreachable["port"] = 1; // connecting would fail with another message
    struct Case
    {
        char const* command;
        std::string local_path;
        std::string remote_path;
        char const* message;
    };
    for (auto const& [command, local_path, remote_path, message] : std::to_array<Case>({
             { "upload_file", "plain.txt", "/x", "Choose an absolute local path" },
             { "download_file", "relative/plain.txt", "/x", "Choose an absolute local path" },
             { "upload_file", local / "plain.txt", "/folder/", "Choose a remote file path" },
             { "download_file", local / "plain.txt", "", "Choose a remote file path" },
             { "upload_file", local / "plain.txt", "/folder/..", "Choose a remote file path" },
             { "upload_file", local / "plain.txt", ".", "Choose a remote file path" },
             { "download_file", local / "folder/", "/x", "Choose a local file path" },
             { "download_file", local / "folder/.", "/x", "Choose a local file path" },
             { "download_file", local / "folder/..", "/x", "Choose a local file path" },
             { "upload_file", local.path() + "/", "/x", "Choose a local file path" },
             { "download_file", local / "plain.txt\0/x"s, "/x", "Choose an absolute local path" },
             { "upload_file", "plain\0.txt"s, "/x", "Choose an absolute local path" },
             { "upload_file", local / "report.tar.gz", "/r.tar.gz",
                 "Inspect and review this archive before upload." },
         })) {
        auto output = commands.run(command,
            { { "profile", unreachable }, { "localPath", local_path }, { "remotePath", remote_path },
                { "overwrite", false }, { "transferId", "7a000000-0000-4000-8000-000000000001" } });
        EXPECT_EQ(output.exit_code, 1) << local_path;
        EXPECT_EQ(output.standard_error, std::string(message) + "\n") << local_path << " " << remote_path;
    }
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferRun, ALocalPathWithANulNeverReachesTheFileItsPrefixNames)
{
    // The system would read each path only up to the NUL: "report.pdf" and "one".
    local.write_file("report.pdf", "keep me");
    local.write_file("one", "one's bytes");
    std::ofstream(remote("remote.bin")) << "remote bytes";
    auto download_request = download(remote("remote.bin"), local / "report.pdf\0/x"s, true);
    auto upload_request = upload(local / "one\0.ignored"s, remote("uploaded.bin"), true);
    for (auto const& [command, request] : std::to_array<std::pair<char const*, json>>(
             { { "download_file", download_request }, { "upload_file", upload_request } })) {
        auto output = commands.run(command, request);
        EXPECT_EQ(output.standard_error, "Choose an absolute local path\n") << command;
    }
    EXPECT_EQ(local.read_file("report.pdf"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(remote("uploaded.bin")));
    EXPECT_TRUE(staging_files(local.path()).empty());
    EXPECT_TRUE(commands.journals().empty());
}

TEST_F(TransferRun, ADownloadGetsThePermissionsOfANewFile)
{
    std::ofstream(remote("remote.txt")) << "shared bytes";
    for (auto [mask, mode] : std::to_array<std::pair<mode_t, std::filesystem::perms>>({
             { 022, std::filesystem::perms(0644) },
             { 027, std::filesystem::perms(0640) },
         })) {
        auto name = "copy-" + std::to_string(mask) + ".txt";
        auto previous = ::umask(mask); // vellart-cmd inherits it
        auto output = commands.run("download_file", download(remote("remote.txt"), local / name));
        ::umask(previous);
        ASSERT_EQ(output.exit_code, 0) << output.standard_error;
        EXPECT_EQ(std::filesystem::status(local / name).permissions(), mode) << name;
    }
}

TEST_F(TransferRun, NeverReplacesAnExistingDestinationUnlessAsked)
{
    local.write_file("new.txt", "new bytes");
    local.write_file("taken.txt", "old local");
    std::ofstream(remote("taken.txt")) << "old remote";

    // Anything at a download's destination is taken: a file, a folder or a link.
    std::filesystem::create_directory(local / "folder");
    std::filesystem::create_symlink(local / "nowhere", local / "link");
    for (auto const* name : { "taken.txt", "folder", "link" }) {
        auto download_onto = commands.run("download_file", download(remote("taken.txt"), local / name));
        EXPECT_EQ(download_onto.standard_error.substr(download_onto.standard_error.rfind('}') + 2),
            "Local destination exists. Choose another name.\n")
            << name;
    }
    auto upload_onto = commands.run("upload_file", upload(local / "new.txt", remote("taken.txt")));
    EXPECT_EQ(upload_onto.standard_error.substr(upload_onto.standard_error.rfind('}') + 2),
        "remote destination exists; choose overwrite explicitly\n");

    // Asked to, an upload replaces, although OpenSSH's server refuses a plain rename onto an existing
    // name whatever its flags.
    auto overwrite = commands.run("upload_file", upload(local / "new.txt", remote("taken.txt"), true));
    ASSERT_EQ(overwrite.exit_code, 0) << overwrite.standard_error;
    EXPECT_EQ(read_whole(remote("taken.txt")), "new bytes");
    EXPECT_TRUE(staging_files(server.root()).empty());
    EXPECT_TRUE(commands.journals().empty());

    // So does a local download.
    auto replaced = commands.run("download_file", download(remote("taken.txt"), local / "taken.txt", true));
    ASSERT_EQ(replaced.exit_code, 0) << replaced.standard_error;
    EXPECT_EQ(local.read_file("taken.txt"), "new bytes");
}

TEST_F(TransferRun, AFailedResumableRunKeepsItsCheckpointAndDiscardRemovesIt)
{
    constexpr char const* ID = "3c000000-0000-4000-8000-0000000000aa";
    local.write_file("new.txt", "new bytes");
    // Publishing fails: not even a replacing rename puts a file in place of a folder that holds files.
    std::filesystem::create_directory(remote("taken"));
    std::ofstream(remote("taken/inner.txt")) << "old remote";
    auto request = upload(local / "new.txt", remote("taken"), true);
    request["transferId"] = ID;

    auto failed = commands.run("upload_file", request);
    EXPECT_EQ(failed.exit_code, 1);
    ASSERT_EQ(staging_files(server.root()).size(), 1U);
    EXPECT_EQ(read_whole(staging_files(server.root())[0]), "new bytes");
    EXPECT_EQ(commands.journals(), std::vector<std::string> { std::string(ID) + ".json" });

    auto wrong_pin = key_profile_json();
    wrong_pin["expectedFingerprint"] = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    auto refused = commands.run("discard_transfer", { { "profile", wrong_pin }, { "transferId", ID } });
    EXPECT_EQ(refused.standard_error, "Reconnect to the same verified server to remove this partial.\n");
    auto without_profile = commands.run("discard_transfer", { { "profile", nullptr }, { "transferId", ID } });
    EXPECT_EQ(
        without_profile.standard_error, "Reconnect to the same verified server to remove this partial.\n");
    EXPECT_EQ(staging_files(server.root()).size(), 1U);

    auto spaced = key_profile_json();
    spaced["host"] = "  127.0.0.1 ";
    auto discarded = commands.run("discard_transfer", { { "profile", spaced }, { "transferId", ID } });
    ASSERT_EQ(discarded.exit_code, 0) << discarded.standard_error;
    EXPECT_EQ(discarded.standard_output, "null\n");
    EXPECT_TRUE(staging_files(server.root()).empty());
    EXPECT_TRUE(commands.journals().empty());
    EXPECT_EQ(read_whole(remote("taken/inner.txt")), "old remote");

    // Nothing left to discard: succeeds without any server.
    auto again = commands.run("discard_transfer", { { "transferId", ID } });
    EXPECT_EQ(again.exit_code, 0) << again.standard_error;
    EXPECT_EQ(commands.run("discard_transfer", { { "transferId", "nope" } }).standard_error,
        "Invalid transfer ID\n");
}

TEST_F(TransferRun, AnArchiveIsUploadedOnlyAsTheBytesThatWereReviewed)
{
    local.write_file("bundle.zip", "PK reviewed bytes");
    auto reviewed = file_sha256(local / "bundle.zip");
    auto request = upload(local / "bundle.zip", remote("bundle.zip"));
    request["reviewedSha256"] = reviewed;

    local.write_file("bundle.zip", "PK changed since");
    auto changed = commands.run("upload_file", request);
    EXPECT_EQ(changed.standard_error.substr(changed.standard_error.rfind('}') + 2),
        "Archive changed after inspection. Inspect the current file and review it again.\n");
    EXPECT_FALSE(std::filesystem::exists(remote("bundle.zip")));

    local.write_file("bundle.zip", "PK reviewed bytes");
    auto uploaded = commands.run("upload_file", request);
    ASSERT_EQ(uploaded.exit_code, 0) << uploaded.standard_error;
    EXPECT_EQ(read_whole(remote("bundle.zip")), "PK reviewed bytes");
}

TEST_F(TransferRun, AnUploadPartialWithHolesUpTo16MiBBelowItsLengthResumesFromItsFirstHole)
{
    // A cut upload leaves writes that never ran as holes (zeros, whole 64 KiB requests) below the
    // partial's length; a run that kept up to 16 MiB in flight left them anywhere in its last 16 MiB.
    // Such a partial is resumed from its first hole, whatever this version keeps in flight.
    constexpr char const* ID = "3c000000-0000-4000-8000-0000000000bb";
    constexpr std::uint64_t MIB = 1024 * 1024;
    constexpr std::uint64_t REQUEST = 64 * 1024;
    constexpr std::uint64_t SIZE = 40 * MIB + 4321;
    write_pattern_file(local / "source.bin", SIZE, 12);
    auto request = upload(local / "source.bin", remote("dest.bin"), true);
    request["transferId"] = ID;
    struct Case
    {
        std::uint64_t length; // of the partial
        std::vector<std::uint64_t> holes; // their distance below `length`, rounded to a request
    };
    for (auto const& [length, holes] : std::to_array<Case>({
             { SIZE, { 15 * MIB + MIB / 2, 9 * MIB, MIB } },
             { 25 * MIB + 70000, { 12 * MIB, 8 * MIB + MIB / 4 } },
             { 30 * MIB, { 16 * MIB } }, // the very first request of the last 16 MiB
         })) {
        SCOPED_TRACE(length);
        // The partial and its journal as a cut copy leaves them: a run whose publishing fails (a
        // replacing rename never puts a file in place of a folder that holds files) writes both.
        std::filesystem::create_directory(remote("dest.bin"));
        std::ofstream(remote("dest.bin/inner.txt")) << "in the way";
        ASSERT_EQ(commands.run("upload_file", request).exit_code, 1);
        std::filesystem::remove_all(remote("dest.bin"));
        auto journal = nlohmann::ordered_json::parse(read_whole(commands.journal_path(ID)));
        journal["publishing"] = false;
        std::ofstream(commands.journal_path(ID), std::ios::trunc) << journal.dump();
        ASSERT_EQ(staging_files(server.root()).size(), 1U);
        auto const staging = staging_files(server.root())[0];
        std::filesystem::resize_file(staging, length);
        std::uint64_t first_hole = length;
        for (auto below : holes) {
            auto offset = (length - below) / REQUEST * REQUEST;
            ASSERT_GE(offset, length - 16 * MIB);
            std::fstream file(staging, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(offset));
            std::string zeros(static_cast<std::size_t>(std::min(REQUEST, length - offset)), '\0');
            file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
            first_hole = std::min(first_hole, offset);
        }

        auto resumed = commands.run("upload_file", request);
        ASSERT_EQ(resumed.exit_code, 0) << resumed.standard_error;
        EXPECT_EQ(nlohmann::json::parse(resumed.standard_output)["resumedBytes"], first_hole);
        auto events = progress_events(resumed);
        EXPECT_EQ(first_of_phase(events, "checking")["resumedBytes"], length);
        EXPECT_EQ(first_of_phase(events, "transferring")["bytes"], first_hole);
        EXPECT_EQ(first_of_phase(events, "transferring")["resumedBytes"], first_hole);
        EXPECT_TRUE(same_contents(remote("dest.bin"), local / "source.bin"));
        EXPECT_TRUE(staging_files(server.root()).empty());
        EXPECT_TRUE(commands.journals().empty());
        std::filesystem::remove(remote("dest.bin"));
    }
}

TEST_F(TransferRun, AnUploadHeldBackByTheNetworkWaitsWithoutSpinning)
{
    // Through a relay that passes the client's bytes at 8 MB/s in bursts (tests/servers/throttling_relay.py),
    // the copy spends most of its time with the socket full while the server's acknowledgements of
    // earlier writes arrive. The process must sleep then: a wait that also wakes for those arrivals
    // retries the send at once, over and over, and used half of the run's time or more.
    ChildProcess relay({ "/usr/bin/python3", source_dir() + "/tests/servers/throttling_relay.py",
                           std::to_string(server.port()), "8000000" },
        { .pipe_output = true });
    auto announced = relay.read_line(std::chrono::seconds(60));
    ASSERT_TRUE(announced && announced->starts_with("PORT ")) << "the relay did not start";
    auto profile = key_profile_json();
    profile["port"] = std::stoi(announced->substr(5));

    write_pattern_file(local / "source.bin", 24 * 1024 * 1024, 3);
    auto cpu_before = ended_children_cpu_time();
    auto started = std::chrono::steady_clock::now();
    auto up = commands.run("upload_file",
        { { "profile", profile }, { "localPath", local / "source.bin" }, { "remotePath", remote("dest.bin") },
            { "overwrite", false } });
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    auto cpu = ended_children_cpu_time() - cpu_before;
    ASSERT_EQ(up.exit_code, 0) << up.standard_error;
    EXPECT_TRUE(same_contents(remote("dest.bin"), local / "source.bin"));
    // Waiting well, the run uses under a tenth of its time here (the cipher, the hashing), a sixth in the
    // sanitizer build.
    EXPECT_LT(cpu.count(), 0.3 * elapsed.count())
        << "CPU " << cpu.count() << " s in " << elapsed.count() << " s";
}
