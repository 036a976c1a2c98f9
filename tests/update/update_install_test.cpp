/*
 * Runs whole update installations against a local test server: the release is checked again, its
 * package downloaded, matched to its fingerprint, verified and launched. offer and offer_package
 * set what the server answers, and install runs the command in this process and returns its
 * message. Since a successful launch ends the process, in-process tests use packages that cannot
 * run, and the one real launch happens in a separate runner. Tests share one server world, so
 * SetUp empties the request log and the tests set their routes first.
 */
#include "update_test_world.h"

#include <commands/commands.h>
#include <commands/update_installation.h>
#include <update/desktop_update.h>
#include <update/package_download.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace vellart;
using namespace vellart::testing;

namespace {

constexpr char const* VERSION = "0.4.0";
std::string const SIGNATURE_NOT_VERIFIED = "The update signature or signed version could not be verified.";
std::string const OVER_LIMIT = "The update package exceeds the download limit.";
// Packages of in-process tests are never programs: should a check wrongly let one through, its launch
// fails with a message the test does not expect, instead of ending the test process with exit code 0.
std::string const NOT_A_PROGRAM = "not a program, only bytes to verify\n";

// Fills the event sink that a dispatch context requires; the events themselves do not matter to
// these tests.
class PrintingNothing final : public EventSink
{
public:
    void emit(std::string_view, nlohmann::ordered_json const&) noexcept override { }
};

class UpdateInstall : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_world = std::make_unique<UpdateWorld>(); }
    static void TearDownTestSuite() { s_world.reset(); }

    void SetUp() override
    {
        // The installer writes its package under the system's temporary folder: make that one the test's.
        ::setenv("TMPDIR", (s_world->sandbox() / "tmp").c_str(), 1);
        // The world outlives the single test, so without this package_requests would also count
        // the downloads of earlier tests.
        s_world->sandbox().write_file("requests.log", "");
    }

    // Offers `version` at `url` with `signature`, and serves the package at `package_route`.
    static void offer(std::string const& version, std::string const& url, std::string const& signature,
        nlohmann::json const& package_route = nullptr)
    {
        nlohmann::json routes { { ENDPOINT_PATH,
            manifest_route({ { "version", version }, { "url", url }, { "signature", signature } }) } };
        if (!package_route.is_null())
            routes[url.substr(std::string("https://").size() + std::string(UPDATE_HOST).size())]
                = package_route;
        s_world->set_routes(routes);
    }

    // Publishes `bytes` as the package of VERSION, signed for `signed_version`, and offers it.
    static std::string offer_package(std::string const& bytes, std::string const& signed_version,
        nlohmann::json route = { { "file", "files/vellart.run" } })
    {
        // The file must be published before it is signed, as sign reads it by name. The manifest
        // names VERSION whatever signed_version is, so the two can be made to disagree.
        auto url = s_world->publish("vellart.run", bytes);
        offer(VERSION, url, s_world->sign("vellart.run", "timestamp:1765700000\tversion:" + signed_version),
            route);
        return url;
    }

    static std::string install(std::string const& version = VERSION,
        std::optional<Result<UpdaterConfiguration>> configuration = std::nullopt)
    {
        // A new activity has no holders, so nothing blocks the installation, and a count other
        // than zero afterwards means that the command kept its hold.
        FileActivity activity;
        auto result = install_update_holding_files(
            activity, configuration.value_or(s_world->configuration()), version);
        EXPECT_EQ(activity.holders(), 0) << "the hold ends with the command";
        return result ? "returned" : result.error().message();
    }

    static std::vector<std::string> package_requests()
    {
        auto requests = s_world->requests();
        // The check's own request is dropped, which leaves the requests for packages.
        std::erase_if(requests, [](std::string const& path) { return path == ENDPOINT_PATH; });
        return requests;
    }

    // Throws when the folder is missing, so a test cannot pass merely because the folder is not
    // there.
    static bool temporary_folder_is_empty() { return std::filesystem::is_empty(s_world->sandbox() / "tmp"); }

    static inline std::unique_ptr<UpdateWorld> s_world;
};

} // namespace

TEST_F(UpdateInstall, RefusesAReleaseOtherThanTheConfirmedOneAndDownloadsNothing)
{
    std::string const changed = "The available version changed. Check for updates again.";
    // The offer is complete and correctly signed, so in the first two calls only the version the
    // user confirmed stands in the way.
    auto url = offer_package(NOT_A_PROGRAM, VERSION);
    EXPECT_EQ(install("0.3.9"), changed) << "a newer release appeared after the check";
    // Semantic versioning ignores build metadata when it orders versions, so comparing by
    // precedence would accept this one.
    EXPECT_EQ(install("0.4.0+build"), changed) << "not byte for byte the same";
    s_world->set_routes({ { ENDPOINT_PATH, { { "status", 204 } } } });
    EXPECT_EQ(install(), changed) << "the release was withdrawn";
    // The version matches here, so the refusal is due to the upper-case digest in the address.
    offer(VERSION,
        "https://" + std::string(UPDATE_HOST) + "/vellart/updates/files/" + std::string(64, 'A') + "/x",
        "c2ln");
    EXPECT_EQ(install(), "The update contains an unexpected download address.");
    s_world->set_routes({ { ENDPOINT_PATH, { { "status", 503 } } } });
    EXPECT_EQ(install(), "Couldn’t check for updates. Check your connection and try again.");
    EXPECT_EQ(install(VERSION, make_updater_configuration("", "")),
        "The installed updater configuration is unavailable.");
    // Covers every attempt above: none of them got as far as asking for a package.
    EXPECT_TRUE(package_requests().empty());
}

TEST_F(UpdateInstall, ReportsEveryDownloadFailureWithItsSentence)
{
    std::string const package = NOT_A_PROGRAM;
    auto fingerprint = sha256_hex(package);
    struct Case
    {
        char const* what;
        nlohmann::json route;
        std::string message;
    };
    // The package is correctly signed in each row, so the message comes from the download. The
    // redirect points to an acceptable address on the same host and is still not followed. The row
    // with other bytes arrives in full and fails only when its SHA-256 is compared with the one in
    // the address.
    for (auto const& [what, route, message] : std::to_array<Case>({
             { "a redirect, which is not followed",
                 { { "status", 302 },
                     { "headers", { { "Location", UpdateWorld::file_address(fingerprint, "other.run") } } },
                     { "body", "moved" } },
                 "The update download is unavailable. Try again later." },
             { "not found", { { "status", 404 } }, "The update download is unavailable. Try again later." },
             { "no answer", { { "hang_up", true } },
                 "Couldn’t download the update. Try again when connected." },
             { "other bytes than published", { { "body", package + "# extra\n" } },
                 "The downloaded update did not match its published fingerprint." },
             { "a body cut short: half of it, then the connection closes",
                 { { "file", "files/vellart.run" }, { "stall", true }, { "until", "cut-at-once" } },
                 "The download was interrupted. Try again." },
         })) {
        // The server's stall lasts until this file exists. Written beforehand, it makes the server
        // close the connection after half of the body without waiting.
        s_world->sandbox().write_file("cut-at-once", "");
        offer_package(package, VERSION, route);
        EXPECT_EQ(install(), message) << what;
    }
}

TEST_F(UpdateInstall, ABodyThatStallsRunsIntoTheTotalLimit)
{
    // No "until" is given, so nothing ends the stall and the three-second limit below has to.
    offer_package(std::string(1 << 20, 'x'), VERSION, { { "file", "files/vellart.run" }, { "stall", true } });
    auto configuration = s_world->configuration();
    configuration.connection.download_time_limit = std::chrono::seconds(3);
    EXPECT_EQ(install(VERSION, configuration), "The download was interrupted. Try again.");
}

TEST_F(UpdateInstall, RefusesPackagesOverTheLimitDeclaredOrNot)
{
    // The digest is the true one for this many zeros, so a refusal cannot be a fingerprint
    // mismatch.
    auto url = UpdateWorld::file_address(sha256_of_zeros(UPDATE_DOWNLOAD_LIMIT + 1), "vellart.run");
    // Declared: refused from the headers alone. The server sends no body and waits, so reading any of it
    // would end in the time limit instead.
    offer(VERSION, url, "c2ln", { { "declare", UPDATE_DOWNLOAD_LIMIT + 1 } });
    auto configuration = s_world->configuration();
    // Short, so that waiting for the body would end quickly and with the message about an
    // interruption, which differs from the expected one.
    configuration.connection.download_time_limit = std::chrono::seconds(5);
    EXPECT_EQ(install(VERSION, configuration), OVER_LIMIT);

    // Not declared: refused while it streams, at the byte that crosses the limit.
    offer(VERSION, url, "c2ln", { { "zeros", UPDATE_DOWNLOAD_LIMIT + 1 }, { "chunked", true } });
    // The signature would not verify, but the limit is reached first, so it is not looked at.
    EXPECT_EQ(install(), OVER_LIMIT);
}

TEST_F(UpdateInstall, APackageOfExactlyTheLimitPassesEveryCheck)
{
    // Generated by the server while it sends, signed from a stream: 256 MiB of zeros stored nowhere.
    auto url = UpdateWorld::file_address(sha256_of_zeros(UPDATE_DOWNLOAD_LIMIT), "vellart.run");
    // The signer reads the same zeros from a pipe, so the signature covers exactly the bytes that
    // the server generates. Together with the test above this fixes the limit as inclusive:
    // UPDATE_DOWNLOAD_LIMIT bytes pass and one more is refused.
    auto signature = s_world->signer().sign_stream(
        "head -c " + std::to_string(UPDATE_DOWNLOAD_LIMIT) + " /dev/zero", "version:" + std::string(VERSION));
    offer(VERSION, url, signature, { { "zeros", UPDATE_DOWNLOAD_LIMIT } });
    // Downloaded, matched and verified; only running zeros as an installer fails, and cleanly.
    EXPECT_EQ(install(), "The operating system could not complete the update.");
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(UpdateInstall, RefusesASignatureForAnotherVersionOrASplicedComment)
{
    std::string const package = NOT_A_PROGRAM;
    // The manifest offers 0.4.0 and the signature itself is valid; only the version in its trusted
    // comment differs.
    offer_package(package, "0.4.1");
    EXPECT_EQ(install(), SIGNATURE_NOT_VERIFIED) << "signed for another version";
    // 0.4.0 is a prefix of 0.4.00, so a search for the expected text alone would accept it.
    offer_package(package, "0.4.00");
    EXPECT_EQ(install(), SIGNATURE_NOT_VERIFIED) << "signed for a version that only starts the same";

    // The signature's own comment replaced by one naming the right version, taken from a signature of
    // another package: the global signature no longer matches.
    auto url = offer_package(package, "0.3.0");
    auto wrong = *decode_base64(s_world->sign("vellart.run", "timestamp:1765700000\tversion:0.3.0"));
    s_world->sandbox().write_file("other.run", "other");
    auto right = *decode_base64(s_world->signer().sign(s_world->sandbox() / "other.run", "version:0.4.0"));
    // The first line reads "untrusted comment: ", which also contains "trusted comment: ".
    // Searching with the leading newline finds the third line instead, and the 1 added skips that
    // newline.
    auto comment_of = [](std::string const& file) {
        auto start = file.find("\ntrusted comment: ") + 1;
        return file.substr(start, file.find('\n', start) - start);
    };
    auto spliced = wrong;
    // The length replaced is that of the old comment, as the new one is shorter: it has no
    // timestamp.
    spliced.replace(spliced.find("\ntrusted comment: ") + 1, comment_of(wrong).size(), comment_of(right));
    offer(VERSION, url, base64_of(spliced), { { "file", "files/vellart.run" } });
    // Guards the test itself: had the replacement changed nothing, the refusal would only repeat
    // the version mismatch.
    ASSERT_NE(spliced, wrong);
    EXPECT_EQ(install(), SIGNATURE_NOT_VERIFIED) << "spliced trusted comment";
}

TEST_F(UpdateInstall, AFailedInstallationLeavesNothingOfThePackage)
{
    // Signed and matching, but not something the system can run.
    offer_package(NOT_A_PROGRAM, VERSION);
    // This message belongs to the launch, so the download, the fingerprint and the signature have
    // passed and the package had been written to disk.
    EXPECT_EQ(install(), "The operating system could not complete the update.");
    EXPECT_TRUE(temporary_folder_is_empty());
}

TEST_F(UpdateInstall, WaitsForNoFileOperationAndAdmitsNoneWhileItRuns)
{
    std::string const package = NOT_A_PROGRAM;
    auto url = offer_package(package, VERSION,
        { { "file", "files/vellart.run" }, { "stall", true }, { "until", "end-of-stall" } });
    // In the form in which the server logs it, for the wait below.
    auto path = url.substr(std::string("https://").size() + std::string(UPDATE_HOST).size());

    // An installation requested while a file operation runs (the command as the page calls it).
    FileActivity activity;
    {
        // The hold lasts to the end of this block. It must be released before the second half, or
        // the installation there would be refused as well.
        auto upload = activity.try_begin_file_operation();
        ASSERT_TRUE(upload);
        PrintingNothing events;
        DispatchContext context { activity, events, [] { return Result<std::string>("/nonexistent"); } };
        auto answer = dispatch("install_desktop_update", { { "version", VERSION } }, context);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message(), "Wait for running file operations to finish before updating.");
        // The same refusal without the dispatcher, which shows that it comes from the
        // installation's own hold.
        auto direct = install_update_holding_files(activity, s_world->configuration(), VERSION);
        ASSERT_FALSE(direct);
        EXPECT_EQ(direct.error().message(), "Wait for running file operations to finish before updating.");
    }
    // Neither refused call downloaded anything.
    EXPECT_TRUE(package_requests().empty());

    // A file operation started while the installation downloads. The server holds the rest of the body
    // back until the test lets it cut the download short.
    auto configuration = s_world->configuration();
    // Written by the installation's thread and read only after the join, so it needs no lock. It
    // is declared before the thread, as are the activity and the configuration: the thread's
    // destructor joins before they go.
    std::optional<Result<void>> installed;
    std::jthread installation(
        [&] { installed = install_update_holding_files(activity, configuration, VERSION); });
    // A request for the package means that the installation has taken its hold and passed the
    // release check, so it is now waiting in the download.
    auto requested = [&] { return std::ranges::count(s_world->requests(), path) > 0; };
    while (!requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The result is only stored here. An assertion that returned at this point would leave the
    // server stalled while the thread's destructor waits for the download.
    auto during = activity.try_begin_file_operation();
    // Releases the server, which then cuts the download short and lets the installation return.
    s_world->sandbox().write_file("end-of-stall", "");
    installation.join();
    ASSERT_FALSE(during);
    EXPECT_EQ(
        during.error().message(), "An update is in progress. Try the file operation after the restart.");
    // First that the thread stored a result at all, then that this result is a failure.
    ASSERT_TRUE(installed && !*installed);
    EXPECT_EQ(installed->error().message(), "The download was interrupted. Try again.");
    EXPECT_TRUE(activity.try_begin_file_operation()) << "the hold ended with the installation";
}

TEST_F(UpdateInstall, LaunchesTheVerifiedInstallerPassivelyAndEndsTheProcess)
{
    for (auto form : { MinisignSigner::Form::Prehashed, MinisignSigner::Form::Legacy }) {
        // The script writes its findings to the ".tmp" name and renames that last, so once the
        // record exists it is complete and the package's folder has been removed.
        auto record = s_world->sandbox() / "installer-record";
        // A record left from the first form would end the wait below at once and be taken for the
        // second form's.
        std::filesystem::remove(record);
        // The test installer records how it was started, then removes its own package.
        auto installer = "#!/bin/sh\n"
                         "folder=$(dirname \"$0\")\n"
                         "{ printf '%s\\n' \"$0\" \"$#\" \"$@\"; stat -c %a \"$0\" \"$folder\"; } > '"
            + record
            + ".tmp'\n"
              "rm -rf \"$folder\"\n"
              "mv '"
            + record + ".tmp' '" + record + "'\n";
        auto url = s_world->publish("vellart.run", installer);
        offer(VERSION, url, s_world->sign("vellart.run", "version:" + std::string(VERSION), form),
            { { "file", "files/vellart.run" } });

        auto configuration = s_world->configuration();
        // A launch ends the calling process, which would end the tests too, hence the runner. Its
        // arguments are in the order it expects: host, public key, connect-to, authority file and
        // version. TMPDIR is passed on so that the package lands in the test's folder.
        auto output = run_process(VELLART_UPDATE_INSTALL_RUNNER,
            { UPDATE_HOST, s_world->signer().public_key(), s_world->connect_to(),
                s_world->server().certificate_authority(), VERSION },
            { "TMPDIR=" + (s_world->sandbox() / "tmp") });
        // The runner exits with 2 when the installation returns to it and with 1 on a failure, so
        // 0 without output means that the installation ended the process.
        EXPECT_EQ(output.exit_code, 0) << output.standard_output << output.standard_error;
        EXPECT_EQ(output.standard_output, "") << "the process ended without answering";

        // The installer runs detached and may still be starting: wait for its record.
        for (int attempt = 0; attempt < 6000 && !std::filesystem::exists(record); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The wait gives up after 6000 pauses of 10 ms, about a minute. A record still missing
        // then reads as empty text, and the count below fails.
        std::istringstream lines(s_world->sandbox().read_file("installer-record"));
        std::vector<std::string> recorded;
        for (std::string line; std::getline(lines, line);)
            recorded.push_back(line);
        // The lines are the package's path, the number of arguments, the argument itself, and the
        // modes of the package and of its folder. A second argument would add a line and move the
        // modes.
        ASSERT_EQ(recorded.size(), 5U);
        // Only the start of the folder's name is compared, as the rest differs from one
        // installation to the next.
        auto private_folder = s_world->sandbox() / "tmp/.vellart-update-";
        EXPECT_TRUE(recorded[0].starts_with(private_folder)) << recorded[0];
        EXPECT_EQ(recorded[1], "1") << "one argument";
        EXPECT_EQ(recorded[2], "--passive");
        EXPECT_EQ(recorded[3], "700") << "the package is owner-only";
        EXPECT_EQ(recorded[4], "700") << "its folder is private";
    }
}
