/*
 * Runs the update check against a local test server and compares its outcome: a newer version, no
 * update, or the one message a user sees. check_with installs a route for the endpoint, runs the
 * check and folds these outcomes into one string, so most tests are tables of routes and expected
 * strings. The server world is shared by the suite, so a test sets its routes before it checks.
 * Other tests cover certificate trust, the configuration, builds without an update channel and the
 * way through a proxy.
 */
#include "../support/wine.h"
#include "update_test_world.h"

#include <update/desktop_update.h>
#include <update/package_download.h>
#include <update/release_check.h>

#include <gtest/gtest.h>

using namespace vellart;
using namespace vellart::testing;

namespace {

std::string const CHECK_FAILED = "Couldn’t check for updates. Check your connection and try again.";
std::string const UNEXPECTED_ADDRESS = "The update contains an unexpected download address.";
// As long as a SHA-256 in hexadecimal; address tests alter it by one character at a time.
std::string const DIGEST(64, 'a');
// This build's "platforms" entry, and another platform's.
std::string const THIS_PLATFORM = std::string(UPDATE_TARGET) + "-" + std::string(UPDATE_ARCH);
// Differs from this build's own entry, so a manifest can hold a platform that must be passed over.
char const* const OTHER_PLATFORM = UPDATE_TARGET == "windows" ? "linux-x86_64" : "windows-x86_64";

class UpdateCheck : public ::testing::Test
{
protected:
    // One server and one signing key serve the whole suite, which saves starting them for each
    // test.
    static void SetUpTestSuite() { s_world = std::make_unique<UpdateWorld>(); }
    static void TearDownTestSuite() { s_world.reset(); }

    // The answer of the check when the endpoint answers with `route`: the version, "null" or the message.
    static std::string check_with(nlohmann::json const& route)
    {
        s_world->set_routes({ { ENDPOINT_PATH, route } });
        auto answer = check_desktop_update(s_world->configuration());
        if (!answer)
            return answer.error().message();
        // A successful check without a newer release holds an empty optional, which reads as
        // "null" here and cannot be confused with a version or a message.
        return answer->value_or("null");
    }

    static nlohmann::json release(std::string const& version, std::string const& url)
    {
        // The same signature text goes with whatever version and address are given, and such
        // releases are still offered: the check wants a signature to be present, and the
        // installation is what verifies it.
        return manifest_route({ { "version", version }, { "url", url }, { "signature", "c2lnbmF0dXJl" } });
    }

    static inline std::unique_ptr<UpdateWorld> s_world;
};

} // namespace

TEST_F(UpdateCheck, AnswersTheNewerVersionOrNull)
{
    auto url = UpdateWorld::file_address(DIGEST, "vellart-0.4.0.run");
    struct Case
    {
        char const* what;
        nlohmann::json route;
        std::string answer;
    };
    // The expected answers put the running version at 0.3.2. Compared as text, 0.3.10 would sort
    // before it because "1" comes before "2"; compared by number, 10 is greater than 2. The older
    // release with the unacceptable address still answers "null", so the version is judged before
    // the address, and a bad address matters only for a release that would be offered.
    for (auto const& [what, route, answer] : std::to_array<Case>({
             { "204 No Content", { { "status", 204 } }, "null" },
             { "a newer release", release("0.4.0", url), "0.4.0" },
             { "a newer patch release, compared by number", release("0.3.10", url), "0.3.10" },
             { "the running version", release("0.3.2", url), "null" },
             { "an older release", release("0.3.1", url), "null" },
             { "an older release with an unacceptable address", release("0.3.1", "http://elsewhere.test/x"),
                 "null" },
             { "the platforms form",
                 manifest_route({ { "version", "0.5.0" }, { "notes", "Faster." },
                     { "pub_date", "2026-12-01T10:00:00Z" },
                     { "platforms",
                         { { OTHER_PLATFORM,
                               { { "url", "https://elsewhere.test/setup.exe" }, { "signature", "c2ln" } } },
                             { THIS_PLATFORM, { { "url", url }, { "signature", "c2ln" } } } } } }),
                 "0.5.0" },
         }))
        EXPECT_EQ(check_with(route), answer) << what;
}

TEST_F(UpdateCheck, FailsOnEveryUnusableAnswer)
{
    auto url = UpdateWorld::file_address(DIGEST, "vellart.run");
    struct Case
    {
        char const* what;
        nlohmann::json route;
    };
    // All rows end in the same message, so the user is not told which part failed. The server
    // error carries a body with a newer version to show that the status counts first. The two
    // oversized manifests differ in how the excess shows: the chunked one declares no length and
    // must be counted while it is read, the other can be refused from its headers.
    for (auto const& [what, route] :
        std::to_array<Case>({
            { "not found", { { "status", 404 } } },
            { "a server error", { { "status", 500 }, { "body", R"({"version":"0.4.0"})" } } },
            { "a redirect, which is not followed",
                { { "status", 302 },
                    { "headers", { { "Location", std::string("https://") + UPDATE_HOST + "/other" } } } } },
            { "a 200 without a manifest", { { "status", 200 } } },
            { "not JSON", { { "body", "<html>maintenance</html>" } } },
            { "no entry for this platform",
                manifest_route({ { "version", "0.4.0" },
                    { "platforms", { { OTHER_PLATFORM, { { "url", url }, { "signature", "c2ln" } } } } } }) },
            { "no signature", manifest_route({ { "version", "0.4.0" }, { "url", url } }) },
            { "a version that is not a semantic version", release("v0.4", url) },
            { "a manifest over the size limit",
                { { "zeros", RELEASE_MANIFEST_LIMIT + 1 }, { "chunked", true } } },
            { "a declared manifest length over the limit", { { "declare", RELEASE_MANIFEST_LIMIT + 1 } } },
            { "no answer at all", { { "hang_up", true } } },
        }))
        EXPECT_EQ(check_with(route), CHECK_FAILED) << what;
}

TEST_F(UpdateCheck, RefusesAnUnexpectedDownloadAddressAtCheckTime)
{
    // Without the scheme, so that rows can also vary what stands before the host.
    std::string const files = std::string(UPDATE_HOST) + "/vellart/updates/files/";
    std::string upper = DIGEST;
    // Still 64 hexadecimal digits, but one is upper case, which the address form does not allow.
    upper[0] = 'A';
    // The version is newer than the running one in every row, as an older release would answer
    // "null" before its address was looked at. The digests in the second and third rows have 63
    // and 65 digits. The last rows keep the path valid and change the port, the user part, the
    // scheme or the host.
    for (auto const& url : std::to_array<std::string>({
             "https://" + files + upper + "/vellart.run",
             "https://" + files + DIGEST.substr(1) + "/vellart.run",
             "https://" + files + DIGEST + "0/vellart.run",
             "https://" + files + DIGEST + "/.vellart.run",
             "https://" + files + DIGEST + "/-vellart.run",
             "https://" + files + DIGEST + "/" + std::string(161, 'v'),
             "https://" + files + DIGEST + "/vellart setup.run",
             "https://" + files + DIGEST + "/vellart.run?channel=stable",
             "https://" + files + DIGEST + "/vellart.run#top",
             std::string("https://") + UPDATE_HOST + ":8443/vellart/updates/files/" + DIGEST + "/vellart.run",
             "https://publisher@" + files + DIGEST + "/vellart.run",
             "http://" + files + DIGEST + "/vellart.run",
             "https://downloads.vellart.test/vellart/updates/files/" + DIGEST + "/vellart.run",
         }))
        EXPECT_EQ(check_with(release("0.4.0", url)), UNEXPECTED_ADDRESS) << url;
}

TEST_F(UpdateCheck, RequestsTheEndpointForThisPlatformAndVersion)
{
    ASSERT_EQ(check_with({ { "status", 204 } }), "null");
    // The 204 ends the check after its one request, so the last logged path is the endpoint's.
    EXPECT_EQ(s_world->requests().back(), ENDPOINT_PATH);
}

TEST_F(UpdateCheck, TrustsOnlyTheConfiguredAuthorities)
{
    // Schannel under Wine accepts any certificate when no authority file is given, so this refusal cannot
    // show there. Real Windows must check that with the system's authorities only, the test authority's
    // certificate is refused and the check fails with its one message.
    if (running_under_wine())
        GTEST_SKIP() << "Schannel under Wine trusts every certificate without an authority file";
    // The route would give a successful "no update", so the failure below can come only from the
    // refused connection.
    s_world->set_routes({ { ENDPOINT_PATH, { { "status", 204 } } } });
    auto configuration = s_world->configuration();
    configuration.connection.certificate_authority_file.clear(); // the system's authorities only
    auto answer = check_desktop_update(configuration);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), CHECK_FAILED);
}

TEST_F(UpdateCheck, AConfigurationWithoutAUsableHostOrKeyIsUnavailable)
{
    // The last key loses four Base64 characters, which are three whole bytes: what remains is
    // still well-formed Base64 but no longer a key file.
    for (auto const& [host, key] : std::to_array<std::pair<std::string, std::string>>({
             { "", s_world->signer().public_key() },
             { UPDATE_HOST, "" },
             { "updates.vellart.test:443", s_world->signer().public_key() },
             { UPDATE_HOST, s_world->signer().public_key().substr(4) },
         }))
        EXPECT_EQ(make_updater_configuration(host, key).error().message(),
            "The installed updater configuration is unavailable.")
            << host;
}

// A build made without an update channel says so in words a user can act on, and an installation by
// the system's package manager (the .deb's marker beside the program's folder) points there, whatever
// the build's channel.
TEST(UpdateCommands, ABuildWithoutAChannelAndAPackageManagerInstallationSaySoForBothCommands)
{
    if (installed_updater_configuration())
        GTEST_SKIP() << "this build was configured with an update host and key";
    vellart::testing::Sandbox sandbox;
    std::filesystem::create_directories(sandbox / "usr/bin");
    std::filesystem::create_directories(sandbox / "usr/share/vellart");
    // The marker is looked for relative to the running program, so a copy inside this small tree
    // counts as packaged while the built program does not.
    std::filesystem::copy_file(cmd_path(), sandbox / "usr/bin/vellart-cmd");
    sandbox.write_file("usr/share/vellart/package-manager", "deb\n");
    // The .deb is Linux's: a Windows installation carries no such marker.
#ifdef _WIN32
    constexpr bool has_packages = false;
#else
    constexpr bool has_packages = true;
#endif
    for (auto const& [command, arguments] : std::to_array<std::pair<char const*, nlohmann::json>>({
             { "check_desktop_update", nlohmann::json::object() },
             { "install_desktop_update", { { "version", "0.4.0" } } },
         })) {
        // The program from the build folder has no marker beside it, so the missing channel is
        // what it reports.
        auto output = run_cmd(command, arguments);
        EXPECT_EQ(output.exit_code, 1) << command;
        EXPECT_EQ(output.standard_error, std::string(NO_UPDATE_CHANNEL) + "\n") << command;
        if (!has_packages)
            continue;
        // The same build and the same arguments, started from the packaged tree: the marker takes
        // precedence over the missing channel.
        auto managed
            = vellart::testing::run_process(sandbox / "usr/bin/vellart-cmd", { command, arguments.dump() });
        EXPECT_EQ(managed.exit_code, 1) << command;
        EXPECT_EQ(managed.standard_error, std::string(UPDATES_FROM_PACKAGE_MANAGER) + "\n") << command;
    }
}

// A proxy's own "200 Connection established" block once passed for the update server's answer (status
// 0), so that no check ever succeeded behind a proxy. TLS to the update host and its certificate are
// checked through the tunnel as without one.
TEST_F(UpdateCheck, WorksThroughTheProxyTheEnvironmentNames)
{
    // Connections for the update host are directed to the local server, so the proxy is asked for
    // this address and not for the host's name.
    auto const tunnel_target = "127.0.0.1:" + std::to_string(s_world->server().port());
    // The environment names the proxy for as long as this object lives, which covers everything
    // below.
    ProxyInEnvironment proxy(s_world->sandbox() / "proxy.log");
    EXPECT_EQ(check_with(release("0.4.0", UpdateWorld::file_address(DIGEST, "vellart-0.4.0.run"))), "0.4.0");
    EXPECT_EQ(check_with({ { "status", 204 } }), "null");

    auto const package = std::string(100'000, 'p');
    auto const url = s_world->publish("proxied.run", package);
    // The package's path is formed from its SHA-256, so the route and the address returned by
    // publish must come from the same bytes.
    s_world->set_routes({ { UpdateWorld::file_path(sha256_hex(package), "proxied.run"),
        { { "file", "files/proxied.run" } } } });
    auto downloaded = download_update_package(s_world->configuration().connection, url, sha256_hex(package));
    ASSERT_TRUE(downloaded) << downloaded.error().message();
    // Two checks and one download make three tunnels, which shows that none of them went around
    // the proxy. The count is taken before the refused check below, which may add another.
    EXPECT_EQ(proxy.tunnels(), std::vector<std::string>(3, tunnel_target));

    // A server whose certificate is not of the trusted authority stays refused through the tunnel.
    auto configuration = s_world->configuration();
    // The system's authorities did not issue the test server's certificate. The route itself would
    // succeed, so only the certificate can cause the failure.
    configuration.connection.certificate_authority_file = "/etc/ssl/certs/ca-certificates.crt";
    s_world->set_routes({ { ENDPOINT_PATH, { { "status", 204 } } } });
    auto refused = check_desktop_update(configuration);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), CHECK_FAILED);
}
