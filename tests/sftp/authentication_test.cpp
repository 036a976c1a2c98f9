// Signing in: key files, the agent's first identity and passwords, tried in that order, with the
// notes of every method that failed.
#include "../support/wine.h"
#include "sftp_fixture.h"

#include <sftp/session.h>

#include <array>
#include <optional>

using namespace vellart;
using namespace vellart::testing;

namespace {

// Closes every expected sign-in failure. The tests compare whole messages, so a change of wording
// in the product must be made here too. It begins with the full stop that ends the sentence before
// it.
constexpr char const* ADVICE
    = ". Choose your private key file in this profile \u2014 that is the usual fix. A "
      "password only works if the server still accepts passwords, and many do not.";

// Builds the full message from the notes in `details`. For user "ann" and details "x" it gives
// "Could not authenticate as ann (x)" followed by the advice.
std::string could_not_authenticate(std::string const& user, std::string const& details)
{
    return "Could not authenticate as " + user + " (" + details + ")" + ADVICE;
}

// The complete note for an agent without identities. Cases with several failed methods join such
// notes with "; ".
constexpr char const* EMPTY_AGENT = "ssh agent: [Session(-34)] no identities found in the ssh agent";

// Under Wine, libssh2 reaches an agent only the way it does on Windows, through Pageant or the OpenSSH
// agent's pipe (\\.\pipe\openssh-ssh-agent), and the host's ssh-agent listens on a Unix socket that no
// Windows program opens: the cases with an agent skip there. Real Windows must check them with the
// OpenSSH agent service running: the agent's first identity signs in, and the notes name an empty
// agent, a refused identity and a missing agent with that transport's own texts.
constexpr char const* NO_AGENT_UNDER_WINE = "the host's ssh-agent is out of reach of a Windows program";

// None and Empty fail with different notes: with None there is no socket to ask, with Empty an
// agent answers but has nothing to offer.
enum class Agent
{
    None, // no agent socket at all
    Empty,
    Trusted, // holds trusted_ed25519
    Stranger // holds a key nobody trusts
};

// Adds an optional agent to the SFTP server fixture. A test can call use_agent() repeatedly, and
// each call replaces the agent of the case before.
class Authentication : public SftpServerTest
{
protected:
    // Starts the agent a case asks for and points SSH_AUTH_SOCK at it.
    void use_agent(Agent agent)
    {
        // The environment goes first, so SSH_AUTH_SOCK is back at its earlier value before the
        // agent behind it stops. For Agent::None this is all that happens, and the "no auth sock
        // variable" case relies on the variable being unset at that point.
        m_agent_environment.reset();
        m_agent.reset();
        if (agent == Agent::None)
            return;
        m_agent.emplace();
        if (agent == Agent::Trusted)
            m_agent->add(keys / "trusted_ed25519");
        if (agent == Agent::Stranger)
            m_agent->add(keys / "stranger_ed25519");
        // Comes last: SshAgent's constructor has by now seen the socket exist, and the keys are
        // loaded, so the client finds an agent that is ready.
        m_agent_environment.emplace("SSH_AUTH_SOCK", m_agent->socket());
    }

    // Declared before the environment so that it is destroyed after it, the same order use_agent()
    // keeps by hand.
    std::optional<SshAgent> m_agent;
    std::optional<ScopedEnvironment> m_agent_environment;
};

} // namespace

// Each case must open a session with its key, covering plain and encrypted keys of both types.
TEST_F(Authentication, KeyFilesWithAndWithoutPassphrase)
{
    struct Case
    {
        char const* key;
        std::optional<std::string> passphrase;
    };
    for (auto const& [key, passphrase] : std::to_array<Case>({
             { "trusted_ed25519", std::nullopt },
             { "trusted_rsa", std::nullopt },
             { "locked_ed25519", PASSPHRASE },
             { "locked_rsa", PASSPHRASE },
             // A passphrase on a key that has none is not needed and does no harm.
             { "trusted_ed25519", "unused" },
         })) {
        auto profile = key_profile();
        // The added spaces check that the path is trimmed; used as it stands, it would name no
        // existing file.
        profile.private_key_path = "  " + (keys / key) + " ";
        profile.key_passphrase = passphrase;
        auto session = open_verified_session(profile);
        // The streamed text is evaluated only when the check fails, so error() is not called on an
        // open session.
        EXPECT_TRUE(session) << key << ": " << session.error().message();
    }
}

// Checks the exact notes left when no method works: the key file's note comes first, then the
// agent's.
TEST_F(Authentication, FailedMethodsLeaveNotesInOrder)
{
    if (running_under_wine())
        GTEST_SKIP() << NO_AGENT_UNDER_WINE;
    // One empty agent serves all the cases, so the agent's note stays the same while the key
    // file's varies.
    use_agent(Agent::Empty);
    auto user = SshServer::login_user();
    struct Case
    {
        char const* key;
        std::optional<std::string> passphrase;
        std::string details;
    };
    // A wrong passphrase and a missing one give the same text, while a readable key the server
    // refuses gives another. With no key file (nullptr) there is no key note at all, only the
    // agent's.
    for (auto const& [key, passphrase, details] : std::to_array<Case>({
             { "locked_ed25519", "wrong passphrase",
                 "key file: [Session(-16)] Unable to extract public key from private key file: Wrong "
                 "passphrase or "
                 "invalid/unrecognized private key file format; "
                     + std::string(EMPTY_AGENT) },
             { "locked_rsa", std::nullopt,
                 "key file: [Session(-16)] Unable to extract public key from private key file: Wrong "
                 "passphrase or "
                 "invalid/unrecognized private key file format; "
                     + std::string(EMPTY_AGENT) },
             { "stranger_ed25519", std::nullopt,
                 "key file: [Session(-18)] Username/PublicKey combination invalid; "
                     + std::string(EMPTY_AGENT) },
             { nullptr, std::nullopt, EMPTY_AGENT },
         })) {
        auto profile = key_profile();
        profile.private_key_path = key ? std::optional(keys / key) : std::nullopt;
        profile.key_passphrase = passphrase;
        auto session = open_verified_session(profile);
        // Stops the test if a session opened, since error() on the next line needs a failed
        // result.
        ASSERT_FALSE(session) << details;
        EXPECT_EQ(session.error().message(), could_not_authenticate(user, details));
    }
}

// Covers "~" at the start of a key path. A null `message` means the session must open; otherwise
// the text must match exactly.
TEST_F(Authentication, ExpandsTheHomeFolderInKeyPaths)
{
    struct Case
    {
        std::string home;
        std::string path;
        std::optional<std::string> message;
    };
    // The home folder works with or without a trailing slash, and both "~/" and "~\" are expanded.
    // A lone "~" stands for the home folder itself, so that case points the variable straight at a
    // key file. Other text directly after "~" is refused as a named user, and the "~/missing" case
    // shows that the error names the expanded path.
    for (auto const& [home, path, message] : std::to_array<Case>({
             { keys.path(), "~/trusted_ed25519", std::nullopt },
             { keys.path() + "/", "~/trusted_ed25519", std::nullopt },
             { keys.path(), "~\\trusted_ed25519", std::nullopt },
             { keys / "trusted_ed25519", "~", std::nullopt },
             { keys.path(), " ~/trusted_rsa ", std::nullopt },
             { keys.path(), "~bob/trusted_ed25519",
                 "Named-user home paths are not supported; choose the key file directly." },
             { keys.path(), "~~", "Named-user home paths are not supported; choose the key file directly." },
             { keys.path(), "~/missing", "No key file at " + keys.path() + "/missing." },
         })) {
        // Lives for one round of the loop, so each case sees its own home folder and the earlier
        // value returns afterwards.
        ScopedEnvironment home_folder("USERPROFILE", home);
        auto profile = key_profile();
        profile.private_key_path = path;
        auto session = open_verified_session(profile);
        if (!message)
            EXPECT_TRUE(session) << path << ": " << session.error().message();
        else if (session)
            ADD_FAILURE() << path << " opened a session";
        else
            EXPECT_EQ(session.error().message(), *message) << path;
    }
}

// The agent holds a key the server accepts, so a session would open if the missing file were
// passed over. The error is the plain file message, without the sign-in wrapper or any notes.
TEST_F(Authentication, AMissingKeyFileStopsAtOnceEvenWithAPasswordAndAnAgent)
{
    if (running_under_wine())
        GTEST_SKIP() << NO_AGENT_UNDER_WINE;
    use_agent(Agent::Trusted);
    auto profile = key_profile();
    profile.private_key_path = keys / "no such key";
    profile.password = "some password";
    auto session = open_verified_session(profile);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message(), "No key file at " + (keys / "no such key") + ".");
}

// Without a key file the agent is the first method tried, so its outcome alone decides the result.
TEST_F(Authentication, OffersTheAgentsFirstIdentity)
{
    if (running_under_wine())
        GTEST_SKIP() << NO_AGENT_UNDER_WINE;
    struct Case
    {
        Agent agent;
        std::optional<std::string> details;
    };
    auto user = SshServer::login_user();
    // Agent::None comes after cases that had an agent, so it also depends on use_agent() clearing
    // the previous socket variable.
    for (auto const& [agent, details] : std::to_array<Case>({
             { Agent::Trusted, std::nullopt },
             { Agent::Empty, EMPTY_AGENT },
             { Agent::Stranger, "ssh agent: [Session(-18)] Username/PublicKey combination invalid" },
             { Agent::None, "ssh agent: [Session(-39)] no auth sock variable" },
         })) {
        use_agent(agent);
        auto profile = key_profile();
        profile.private_key_path.reset();
        auto session = open_verified_session(profile);
        if (!details)
            EXPECT_TRUE(session) << session.error().message();
        else if (session)
            ADD_FAILURE() << *details << ": opened a session";
        else
            EXPECT_EQ(session.error().message(), could_not_authenticate(user, *details));
    }
}

// Uses a throwaway account with a known password. Missing `details` means the session must open;
// otherwise they list the notes in the order key file, agent, password.
TEST_F(Authentication, TriesThePasswordAfterKeyAndAgent)
{
    if (running_under_wine())
        GTEST_SKIP() << NO_AGENT_UNDER_WINE;
    if (!PasswordAccount::available())
        GTEST_SKIP() << "a password account needs root to create";
    PasswordAccount account("correct horse");
    // Lets the third case sign in by key. That case has a wrong password, so its session can only
    // come from the key.
    server.authorize(account.name(), keys / "locked_ed25519.pub");
    struct Case
    {
        char const* key;
        Agent agent;
        std::optional<std::string> password;
        std::optional<std::string> details;
    };
    // The password "correct horse " with its trailing space must be refused: passwords are
    // compared as typed, unlike user names and key paths, which are trimmed.
    for (auto const& [key, agent, password, details] : std::to_array<Case>({
             { nullptr, Agent::Empty, "correct horse", std::nullopt },
             // Key and agent both refused: the password still signs in and the notes are not shown.
             { "stranger_ed25519", Agent::Stranger, "correct horse", std::nullopt },
             // A key that works leaves the password unused.
             { "locked_ed25519", Agent::Empty, "wrong", std::nullopt },
             { nullptr, Agent::Empty, "correct horse ",
                 std::string(EMPTY_AGENT)
                     + "; password: [Session(-18)] Authentication failed (username/password)" },
             { "stranger_ed25519", Agent::Stranger, "wrong",
                 "key file: [Session(-18)] Username/PublicKey combination invalid; ssh agent: [Session(-18)] "
                 "Username/PublicKey combination invalid; password: [Session(-18)] Authentication failed "
                 "(username/password)" },
         })) {
        use_agent(agent);
        auto profile = key_profile();
        // The padded name must still reach the right account, and the expected message shows it
        // without the spaces.
        profile.username = " " + account.name() + " ";
        profile.private_key_path = key ? std::optional(keys / key) : std::nullopt;
        profile.key_passphrase = PASSPHRASE;
        profile.password = password;
        auto session = open_verified_session(profile);
        if (!details) {
            EXPECT_TRUE(session) << session.error().message();
        } else if (session) {
            ADD_FAILURE() << *details << ": opened a session";
        } else {
            EXPECT_EQ(session.error().message(), could_not_authenticate(account.name(), *details));
            // The error text must not reveal the password that was tried. Each case sets one, so
            // the dereference is valid.
            EXPECT_EQ(session.error().message().find(*password), std::string::npos);
        }
    }
}
