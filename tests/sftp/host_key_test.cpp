// The host key a server offers, and the pin that must match it before anything is sent.
#include "../support/sandbox.h"
#include "sftp_fixture.h"

#include <sftp/host_key_probe.h>
#include <sftp/session.h>

#include <algorithm>
#include <array>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;

// Compares the probe's output with ssh-keygen's own reading of the same public key, so the
// expected value does not come from the code under test.
TEST(HostKeyProbe, ReportsTheFingerprintSshKeygenGivesForEveryKeyType)
{
    struct Case
    {
        char const* type;
        char const* key_type;
    };
    for (auto const& [type, key_type] : std::to_array<Case>({
             { "ed25519", "Ed25519" },
             { "ecdsa", "Ecdsa256" },
             { "rsa", "Rsa" },
         })) {
        // A new server for each round offers a single key type, which leaves the client no choice
        // of key.
        SshServer server(server_options({ type }));
        auto expected = ssh_keygen_fingerprint(server.host_key_path(type) + ".pub");
        // "SHA256:" is 7 characters, and a 32-byte hash takes 43 in Base64 without padding, 50
        // together. This catches a misread ssh-keygen line before it is used as the expected
        // value.
        ASSERT_EQ(expected.size(), 50U) << expected;

        // The host comes back exactly as sent; the user name is never used.
        json profile = { { "host", " 127.0.0.1 " }, { "port", server.port() }, { "username", "" },
            { "expectedFingerprint", "" } };
        auto output = run_cmd("probe_host_key", { { "profile", profile } });
        ASSERT_EQ(output.exit_code, 0) << output.standard_error;
        // The comparison covers the raw text, including member order and the final newline.
        // ordered_json keeps the order written here, where plain json would sort the names.
        EXPECT_EQ(output.standard_output,
            nlohmann::ordered_json(
                { { "host", " 127.0.0.1 " }, { "port", server.port() }, { "keyType", key_type },
                    { "fingerprint", expected }, { "pinned", false } })
                    .dump()
                + "\n")
            << type;
    }
}

// The Ed25519 key is listed last in the server's configuration, so reporting it shows that the
// client's preference decides and not the server's order.
TEST(HostKeyProbe, AServerWithSeveralKeysIsAskedForItsEd25519KeyFirstLikeOpenSshsClient)
{
    SshServer server(server_options({ "ecdsa", "rsa", "ed25519" }));
    auto expected = ssh_keygen_fingerprint(server.host_key_path("ed25519") + ".pub");
    json profile = { { "host", "127.0.0.1" }, { "port", server.port() }, { "username", "" },
        { "expectedFingerprint", expected } };
    auto probe = run_cmd("probe_host_key", { { "profile", profile } });
    ASSERT_EQ(probe.exit_code, 0) << probe.standard_error;
    auto answer = json::parse(probe.standard_output);
    EXPECT_EQ(answer["keyType"], "Ed25519");
    EXPECT_EQ(answer["fingerprint"], expected);
    EXPECT_EQ(answer["pinned"], true);

    // A session with that pin meets the same key (and fails only later, signing in as nobody).
    profile["username"] = "nobody-here";
    profile["password"] = "wrong";
    auto listed = run_cmd("list_remote", { { "profile", profile }, { "path", "." } });
    // Only the absence of a mismatch is checked, because the sign-in itself is expected to fail.
    EXPECT_EQ(listed.standard_error.find("HOST KEY MISMATCH"), std::string::npos) << listed.standard_error;
}

// A pin that differs or is blank is not an error for a probe: it still succeeds and reports the
// real fingerprint, with `pinned` false.
TEST(HostKeyProbe, SaysWhetherThePinMatchesAndNeverSignsIn)
{
    SshServer server;
    auto fingerprint = ssh_keygen_fingerprint(server.host_key_path("ed25519") + ".pub");
    std::string lower = fingerprint;
    // Base64 is case-sensitive, so the lowercased text stands for a different fingerprint and must
    // not match. The parameter is unsigned char because tolower is undefined for negative values
    // other than EOF.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    struct Case
    {
        std::string pin;
        bool pinned;
    };
    for (auto const& [pin, pinned] : std::to_array<Case>({
             { fingerprint, true },
             { "  " + fingerprint + "\n", true },
             { lower, false },
             { "   ", false },
         })) {
        auto profile = profile_of("127.0.0.1", server.port(), "probe-visitor", pin);
        // Gives the probe credentials it could use, so that their absence from the server's log
        // means something.
        profile.password = "probe-secret";
        auto probe = probe_host_key(profile);
        ASSERT_TRUE(probe) << probe.error().message();
        EXPECT_EQ(probe->pinned, pinned) << pin;
        EXPECT_EQ(probe->fingerprint, fingerprint);
    }
    // Stopped before reading, so the log is complete when the checks for missing text run.
    server.stop();
    auto log = server.log();
    // Shows that the log did record the probes; without this, an empty log would pass the two
    // checks below.
    EXPECT_NE(log.find("Connection from 127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find("probe-visitor"), std::string::npos) << log;
    EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
}

// A host of spaces counts as empty. The exact messages show that the input check, and not a failed
// connection, ended the probe.
TEST(HostKeyProbe, RefusesAnEmptyHostAndPortZeroBeforeConnecting)
{
    struct Case
    {
        char const* host;
        std::uint16_t port;
        char const* message;
    };
    for (auto const& [host, port, message] : std::to_array<Case>({
             { "  ", 22, "host is required" },
             { "", 22, "host is required" },
             { "127.0.0.1", 0, "port must be between 1 and 65535" },
         })) {
        auto probe = probe_host_key(profile_of(host, port));
        ASSERT_FALSE(probe);
        EXPECT_EQ(probe.error().message(), message);
    }
}

// Adds nothing to the SFTP server fixture; it gives these tests a suite name of their own.
class PinnedSession : public SftpServerTest
{
};

TEST_F(PinnedSession, MatchesThePinAfterTrimmingAndExactlyOtherwise)
{
    auto pin = fingerprint();
    // The same fingerprint with one letter of its Base64 in the other case.
    std::string other_case = pin;
    // Starts after the 7 characters of "SHA256:", so the changed letter lies in the hash and not
    // in the prefix.
    auto letter = std::ranges::find_if(
        other_case.begin() + 7, other_case.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
    *letter = static_cast<char>(
        std::isupper(static_cast<unsigned char>(*letter)) ? std::tolower(*letter) : std::toupper(*letter));
    // Makes sure the altered pin really differs; otherwise the case that expects a refusal would
    // be testing the correct pin.
    ASSERT_NE(other_case, pin);

    struct Case
    {
        std::string pin;
        bool opens;
    };
    // Spaces, tabs and line ends around the pin are ignored. Cutting it to 49 of its 50 characters
    // must fail, so a matching beginning is not enough.
    for (auto const& [pinned, opens] : std::to_array<Case>({
             { pin, true },
             { "  " + pin + "  ", true },
             { pin + "\n", true },
             { "\t" + pin + "\r\n", true },
             { other_case, false },
             { pin.substr(0, 49), false },
         })) {
        auto profile = key_profile();
        profile.expected_fingerprint = pinned;
        auto session = open_verified_session(profile);
        EXPECT_EQ(session.has_value(), opens) << pinned;
        // An open session reports the server's fingerprint without the pin's white space, and a
        // refusal quotes the pin trimmed as well.
        if (session)
            EXPECT_EQ(session->fingerprint(), pin);
        else
            EXPECT_EQ(session.error().message(),
                "HOST KEY MISMATCH. Expected " + std::string(trim_white_space(pinned)) + ", server offered "
                    + pin
                    + ". Connection stopped; re-pin from the profile after verifying the new key out of "
                      "band.");
    }
}

// Fixes the order of the checks: user name, then pin, then host. The first two cases differ in
// their pin yet give the same message, and the last one passes both checks and stops at the host.
TEST_F(PinnedSession, ChecksUserNameAndPinBeforeAnyNetworkTraffic)
{
    struct Case
    {
        char const* username;
        char const* pin;
        char const* message;
    };
    // The host is empty and the port 0: had anything tried to connect, the message would say so.
    for (auto const& [username, pin, message] : std::to_array<Case>({
             { " ", "SHA256:x", "username is required" },
             { "", "", "username is required" },
             { "ann", "", "pin the server host key before authentication" },
             { "ann", "  \n", "pin the server host key before authentication" },
             { "ann", "SHA256:x", "host is required" },
         })) {
        auto profile = profile_of(" ", 0, username, pin);
        profile.password = "secret";
        auto session = open_verified_session(profile);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().message(), message);
    }
}

TEST(PinnedSessionAcrossServers, StopsAtAChangedHostKeyBeforeTheServerHearsAnyCredential)
{
    ScratchFolder keys("vellart-keys");
    generate_key(keys / "client", "ed25519");
    std::string pinned;
    std::uint16_t port = 0;
    {
        // Lives only in this block. Its end frees the port for the next server, while the pin and
        // the port number are kept.
        SshServer original;
        pinned = ssh_keygen_fingerprint(original.host_key_path("ed25519") + ".pub");
        port = original.port();
    }
    // Another server with another host key now answers on the same address.
    SshServer impostor(server_options({ "ed25519" }, port));
    impostor.authorize("mismatch-visitor", keys / "client.pub");
    auto offered = ssh_keygen_fingerprint(impostor.host_key_path("ed25519") + ".pub");
    // The rest of the test makes sense only if the two servers have different keys.
    ASSERT_NE(offered, pinned);

    auto profile = profile_of("127.0.0.1", port, "mismatch-visitor", pinned);
    // Sets password, key and passphrase together, so each method has something to send if the
    // client went on after the mismatch.
    profile.password = "mismatch-password";
    profile.private_key_path = keys / "client";
    profile.key_passphrase = "mismatch-passphrase";
    auto session = open_verified_session(profile);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message(),
        "HOST KEY MISMATCH. Expected " + pinned + ", server offered " + offered
            + ". Connection stopped; re-pin from the profile after verifying the new key out of band.");

    // Pinned to the new key, the same profile reaches authentication, and the log shows it.
    profile.expected_fingerprint = offered;
    // A different name separates the two attempts in the shared log: this one must appear there,
    // the first must not. The session still fails, but at sign-in.
    profile.username = "second-visitor";
    EXPECT_FALSE(open_verified_session(profile));
    impostor.stop();
    auto log = impostor.log();
    EXPECT_NE(log.find("userauth-request for user second-visitor"), std::string::npos) << log;
    // The password and passphrase stay in the profile for the second attempt too, so this also
    // checks that the log does not show them once authentication is reached.
    for (char const* secret : { "mismatch-visitor", "mismatch-password", "mismatch-passphrase" })
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
    EXPECT_EQ(log.find("userauth-request for user mismatch"), std::string::npos) << log;
}
