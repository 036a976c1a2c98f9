// Lasting connections against real servers: sshd (restarted with the same and with a new host key) and
// a server that signs in by keyboard-interactive questions with one-time codes.
#include "../sftp/sftp_fixture.h"
#include "../support/sandbox.h"

#include <commands/commands.h>
#include <commands/lasting_sessions.h>
#include <commands/sign_in_exchange.h>
#include <sftp/remote_listing.h>
#include <sftp/transfer/transfer_run.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace vellart;
using namespace vellart::testing;
using namespace std::chrono_literals;

namespace {

// Counts occurrences that do not overlap: "aa" in "aaaa" is found at 0 and then at 2, which gives
// 2. The needle must not be empty, because the search would then stay at the same position and not
// end.
std::size_t count_of(std::string const& text, std::string const& needle)
{
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Waits (bounded) until `done` holds; returns whether it does.
template<typename Condition> bool eventually(Condition done)
{
    // The steady clock keeps the 15 seconds right even if the system time is set while a test
    // waits.
    auto const deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    // Checks once more after the deadline, so a condition that came true during the last sleep
    // still counts.
    return done();
}

// Builds the complete refusal text, because the tests compare it for equality and not by a
// fragment. The pinned fingerprint goes first and the server's second; swapping them still
// compiles, as both are strings.
std::string mismatch_message(std::string const& pin, std::string const& offered)
{
    return "HOST KEY MISMATCH. Expected " + pin + ", server offered " + offered
        + ". Connection stopped; re-pin from the profile after verifying the new key out of band.";
}

// Drops the events it gets. As the sink of a sign-in round it plays a page where no one answers.
class NoEvents final : public EventSink
{
public:
    void emit(std::string_view, nlohmann::ordered_json const&) noexcept override { }
};

// The text sshd logs when it accepts a key, so its count in the log is the number of sign-ins the
// server really saw, whatever the client reports.
constexpr char const* SIGNED_IN = "Accepted publickey for ";

class LastingConnection : public SftpServerTest
{
protected:
    // Gives the server root a file and a folder, so that listings have something to show; one test
    // looks for note.txt in the answer of connect_server.
    LastingConnection()
    {
        std::ofstream(server.root() + "/note.txt") << "kept";
        std::filesystem::create_directories(server.root() + "/folder");
    }

    std::size_t sign_ins() const { return count_of(server.log(), SIGNED_IN); }

    // Lists through the fixture's own sessions. Tests that build another LastingSessions call
    // list_remote_folder with it instead, or the listing would not touch the object they examine.
    Result<std::vector<FileEntry>> list(std::string const& path = ".")
    {
        return list_remote_folder(key_profile(), path, sessions);
    }

    // As a member of the derived class it is destroyed before the members of the base fixture, so
    // the sessions end before anything the base holds.
    LastingSessions sessions;
};

TEST_F(LastingConnection, ServesEveryLaterCommandOfItsProfileOverOneSignIn)
{
    // The result is not kept, so the session it lends goes back when this statement ends and the
    // listings below can take it. No prompter is passed, as signing in with a key asks no
    // questions.
    ASSERT_TRUE(sessions.connect(key_profile(), nullptr));
    for (int listing = 0; listing < 100; ++listing) {
        auto rows = list(listing % 2 == 0 ? "." : "folder");
        ASSERT_TRUE(rows) << rows.error().message();
    }

    // A transfer of the connection takes the same session too.
    Sandbox local;
    local.write_file("upload.txt", "uploaded over the lasting session");
    TransferRequest upload;
    upload.direction = Direction::Upload;
    upload.local_path = local / "upload.txt";
    upload.remote_path = "folder/upload.txt";
    auto outcome = run_transfer(local / "transfers", key_profile(), upload, {}, sessions);
    ASSERT_TRUE(outcome) << outcome.error().message();

    // The connect, 100 listings and an upload have run by now, and together they account for one
    // session and one log entry.
    EXPECT_EQ(sessions.open_sessions(key_profile()), 1u);
    EXPECT_EQ(sign_ins(), 1u) << server.log();

    // Another profile of the same server is not that connection: it signs in for itself.
    auto other = key_profile();
    // Host, port and user stay the same; the key path alone makes this a different connection.
    // Since connect was not called for it, its session is not kept, and the count for it stays 0.
    other.private_key_path = keys / "trusted_rsa";
    ASSERT_TRUE(list_remote_folder(other, ".", sessions));
    EXPECT_EQ(sessions.open_sessions(other), 0u);
    EXPECT_TRUE(eventually([&] { return sign_ins() == 2; })) << server.log();
}

TEST_F(LastingConnection, ReconnectsAfterTheServerRestartedWithTheSameKey)
{
    std::atomic<int> reconnects { 0 };
    // The callback counts reconnects. The counter is declared before the sessions object and so
    // outlives it, and being atomic it can be raised from whichever thread reconnects.
    LastingSessions watched({}, [&](SftpProfile const&) { ++reconnects; });
    ASSERT_TRUE(watched.connect(key_profile(), nullptr));
    ASSERT_TRUE(list_remote_folder(key_profile(), ".", watched));

    server.restart();
    // The session in the pool died with the old server process. The listing has to succeed without
    // a new connect call, which makes one reconnect and a second sign-in.
    auto rows = list_remote_folder(key_profile(), ".", watched);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(reconnects.load(), 1);
    // The log goes on across the restart: one sign-in before it, one after.
    EXPECT_EQ(sign_ins(), 2u) << server.log();
    // Uses the session opened by the reconnect, so both counts stay where they were.
    ASSERT_TRUE(list_remote_folder(key_profile(), ".", watched));
    EXPECT_EQ(reconnects.load(), 1);
    EXPECT_EQ(sign_ins(), 2u) << server.log();
}

TEST_F(LastingConnection, StopsBeforeSigningInWhenTheRestartedServerOffersAnotherKey)
{
    ASSERT_TRUE(sessions.connect(key_profile(), nullptr));
    auto const pin = fingerprint();
    auto const port = server.port();
    server.restart();
    // Frees the port for the replacement, which has to listen on the same one to look like the
    // same server to the profile.
    server.stop();
    SshServer replaced(server_options({ "ed25519" }, port));
    auto const offered = ssh_keygen_fingerprint(replaced.host_key_path("ed25519") + ".pub");
    // With equal keys the refusals below would prove nothing.
    ASSERT_NE(offered, pin);

    // Tries twice, to show that a refusal does not make the connection accept the offered key the
    // next time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto rows = list();
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error().message(), mismatch_message(pin, offered));
    }
    // Waits until the log shows that a client got as far as the stage before authentication.
    // Without this, the check for a missing userauth-request could pass merely because nothing had
    // been logged yet.
    ASSERT_TRUE(replaced.wait_for_log("[preauth]")) << replaced.log();
    EXPECT_EQ(replaced.log().find("userauth-request"), std::string::npos) << replaced.log();
}

TEST_F(LastingConnection, RunsCommandsOfOneConnectionAtOnce)
{
    // Keeping the result in a variable keeps its session lent until the test ends, unlike the
    // tests that drop it at once.
    auto first = sessions.connect(key_profile(), nullptr);
    ASSERT_TRUE(first);
    // The first session stays lent while another command of the connection runs.
    auto second = std::async(std::launch::async, [&] { return list(); });
    // A listing that queued behind the lent session would still be waiting here, and the bounded
    // wait would report it.
    ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
    ASSERT_TRUE(second.get());
    // One is the session still lent to `first`, the other was opened for the second listing and
    // kept.
    EXPECT_EQ(sessions.open_sessions(key_profile()), 2u);

    // Many commands at once stay within the pool, each on a session of its own.
    std::atomic<int> failures { 0 };
    std::vector<std::jthread> workers;
    for (int worker = 0; worker < 4; ++worker)
        workers.emplace_back([&] {
            for (int listing = 0; listing < 15; ++listing)
                if (!list())
                    ++failures;
        });
    // Destroying the jthreads joins them, so all 60 listings have ended before the counts are
    // read.
    workers.clear();
    EXPECT_EQ(failures.load(), 0);
    // Four workers compete for at most three sessions, one of which `first` still holds, so they
    // have to share the rest. The limit on sign-ins shows that sessions are reused and not opened
    // anew for each listing.
    EXPECT_LE(sessions.open_sessions(key_profile()), 3u);
    EXPECT_LE(sign_ins(), 3u) << server.log();
}

TEST_F(LastingConnection, EndsOnDisconnectAndAfterItsIdleLimit)
{
    ASSERT_TRUE(sessions.connect(key_profile(), nullptr));
    sessions.disconnect(key_profile());
    EXPECT_EQ(sessions.open_sessions(key_profile()), 0u);
    // The server must log a disconnect message, which shows that the session was closed in an
    // orderly way and not just dropped from the pool.
    ASSERT_TRUE(server.wait_for_log("Received disconnect from")) << server.log();
    // Without the connection, every command signs in for itself again.
    ASSERT_TRUE(list());
    ASSERT_TRUE(list());
    // Three sign-ins: the connect and one for each of the two listings. Polled, because the server
    // may write its log a little after the client has its answer.
    EXPECT_TRUE(eventually([&] { return sign_ins() == 3; })) << server.log();

    // A short idle limit lets the session expire within the test.
    LastingSessions brief({ .sessions_per_connection = 3, .idle_limit = 200ms });
    ASSERT_TRUE(brief.connect(key_profile(), nullptr));
    EXPECT_TRUE(eventually([&] { return brief.open_sessions(key_profile()) == 0; }));
    // The connection stays: its next command opens a session again and keeps it.
    ASSERT_TRUE(list_remote_folder(key_profile(), ".", brief));
    // Five sign-ins: the three from before, the connect of `brief`, and the session reopened after
    // the idle limit.
    EXPECT_EQ(sign_ins(), 5u) << server.log();
}

TEST_F(LastingConnection, KeepsNothingWhenTheConnectionTestFails)
{
    auto wrong_pin = key_profile();
    // Has the shape of a real fingerprint, since an unpadded base64 SHA-256 is 43 characters long,
    // so it is refused for not matching and not for being malformed.
    wrong_pin.expected_fingerprint = "SHA256:" + std::string(43, 'A');
    auto refused = sessions.connect(wrong_pin, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), mismatch_message(wrong_pin.expected_fingerprint, fingerprint()));
    EXPECT_EQ(sessions.open_sessions(wrong_pin), 0u);
    // The host key is checked before the client authenticates, so a wrong pin must leave no
    // authentication request in the server's log.
    EXPECT_EQ(server.log().find("userauth-request"), std::string::npos);
}

TEST_F(LastingConnection, TheCommandsConnectUseAndDisconnect)
{
    FileActivity activity;
    NoEvents events;
    SignInExchange sign_in;
    // The data folder callback returns an error, so the test also shows that connecting, listing
    // and disconnecting work without a data folder.
    DispatchContext context { activity, events, [] { return Result<std::string>(fail("no data folder")); },
        &sessions, &sign_in };
    nlohmann::json const arguments { { "profile", key_profile_json() } };
    auto connected = dispatch("connect_server", arguments, context);
    ASSERT_TRUE(connected) << connected.error().message();
    // The answer to connect_server already carries a listing of the server root.
    EXPECT_NE(connected->serialise().value().find("note.txt"), std::string::npos);
    for (int listing = 0; listing < 5; ++listing)
        ASSERT_TRUE(
            dispatch("list_remote", { { "profile", key_profile_json() }, { "path", "folder" } }, context));
    EXPECT_EQ(sign_ins(), 1u);
    ASSERT_TRUE(dispatch("disconnect_server", arguments, context));
    EXPECT_EQ(sessions.open_sessions(key_profile()), 0u);
}

// A sink that answers each round of questions from another thread, as the page does.
class AnsweringPage final : public EventSink
{
public:
    // The given answers go to every round alike; without a value the page declines, which ends the
    // sign-in as cancelled.
    AnsweringPage(SignInExchange& exchange, std::optional<std::vector<std::string>> answers)
        : m_exchange(exchange)
        , m_answers(std::move(answers))
    {
    }

    void emit(std::string_view event, nlohmann::ordered_json const& payload) noexcept override
    {
        if (event != SIGN_IN_QUESTIONS_EVENT)
            return;
        {
            // The lock covers the list alone and is released before the reply thread starts;
            // rounds() reads the same list from the test's thread.
            std::lock_guard lock(m_mutex);
            m_rounds.push_back(payload);
        }
        // The reply runs on its own thread so that emit can return and the exchange can wait for
        // it. The ID is copied into the thread because the payload is just a reference that may be
        // gone by then.
        m_replies.emplace_back([this, id = payload["id"].get<std::string>()] {
            std::this_thread::sleep_for(20ms);
            auto answered = m_exchange.answer(id, m_answers);
            if (!answered)
                std::fprintf(stderr, "answer refused: %s\n", answered.error().message().c_str());
        });
    }

    std::vector<nlohmann::ordered_json> rounds()
    {
        // Returns a copy made under the lock, so a test can go through it while further rounds
        // arrive.
        std::lock_guard lock(m_mutex);
        return m_rounds;
    }

private:
    SignInExchange& m_exchange;
    std::optional<std::vector<std::string>> m_answers;
    std::mutex m_mutex;
    std::vector<nlohmann::ordered_json> m_rounds;
    // Declared last and so destroyed first: the jthreads are joined while the exchange reference,
    // the answers and the mutex they may use still exist.
    std::vector<std::jthread> m_replies;
};

class OneTimeCodes : public ::testing::Test
{
protected:
    // Carries the password but no code, so the server's second question cannot be answered from
    // the profile and has to go to the prompter.
    SftpProfile profile() const
    {
        auto profile = profile_of(
            "127.0.0.1", server.port(), "ana", ssh_keygen_fingerprint(server.host_key_public_path()));
        profile.password = "s3cret";
        return profile;
    }

    // Declared first, so it is destroyed last and the sessions can still close against a running
    // server.
    OneTimeCodeServer server { "ana", "s3cret", { "424242", "135790" } };
    SignInExchange exchange;
    LastingSessions sessions;
};

TEST_F(OneTimeCodes, TheCodeAskedOnceSignsInTheLastingConnection)
{
    AnsweringPage page(exchange, std::vector<std::string> { "424242" });
    auto prompter = exchange.prompter(page);
    {
        // The braces end the loan of the session before the listings below, which need that same
        // session because no second code is given.
        auto connected = sessions.connect(profile(), &prompter);
        ASSERT_TRUE(connected) << connected.error().message();
    }

    // The password prompt was answered with the password; only the code reached the person, in the
    // server's words and with the echo it asked for.
    auto rounds = page.rounds();
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0]["instruction"], "Enter the code from your authenticator.");
    // Compares the dumped text, so the order of the keys counts as well; ordered_json keeps them
    // as they were inserted.
    EXPECT_EQ(rounds[0]["prompts"].dump(), R"([{"text":"Verification code: ","echo":true}])");

    std::filesystem::create_directories(server.root() + "/one/two/three");
    // These listings pass no prompter, so they succeed only over the session that is already
    // signed in.
    for (auto const* folder : { "/one", "/one/two", "/one/two/three" })
        ASSERT_TRUE(list_remote_folder(profile(), folder, sessions)) << folder;
    EXPECT_EQ(page.rounds().size(), 1u);
    EXPECT_EQ(count_of(server.log(), "signed in"), 1u) << server.log();
    // Two commands at once take the one session in turn: the code cannot be given again.
    std::vector<std::future<bool>> both;
    for (int command = 0; command < 2; ++command)
        both.push_back(std::async(
            std::launch::async, [&] { return bool(list_remote_folder(profile(), "/", sessions)); }));
    for (auto& command : both)
        EXPECT_TRUE(command.get());
    EXPECT_EQ(sessions.open_sessions(profile()), 1u);
}

TEST_F(OneTimeCodes, AWrongDeclinedOrUnaskedCodeDoesNotSignIn)
{
    // No answers means the person declines; without a prompter there is nobody to ask. The note is
    // the part of the error that tells the cases apart.
    struct Case
    {
        std::optional<std::vector<std::string>> answers;
        bool with_prompter;
        char const* note;
    };
    for (auto const& [answers, with_prompter, note] : std::to_array<Case>({
             { std::vector<std::string> { "000000" }, true, "keyboard-interactive: [Session(-18)]" },
             { std::nullopt, true, "keyboard-interactive: sign-in was cancelled" },
             { std::nullopt, false,
                 "keyboard-interactive: the server asked \"Verification code: \"; connect again to answer "
                 "it" },
         })) {
        AnsweringPage page(exchange, answers);
        auto prompter = exchange.prompter(page);
        // The prompter is built in all cases, but the last one passes null, as a command without a
        // page would.
        auto connected = sessions.connect(profile(), with_prompter ? &prompter : nullptr);
        ASSERT_FALSE(connected) << note;
        EXPECT_NE(connected.error().message().find("Could not authenticate as ana ("), std::string::npos);
        EXPECT_NE(connected.error().message().find(note), std::string::npos) << connected.error().message();
        // The error is shown to people, so it must not repeat the password.
        EXPECT_EQ(connected.error().message().find("s3cret"), std::string::npos);
        EXPECT_EQ(sessions.open_sessions(profile()), 0u);
    }
    EXPECT_EQ(count_of(server.log(), "signed in"), 0u) << server.log();
}

TEST(SignInExchange, RefusesAnswersThatFitNoWaitingQuestion)
{
    SignInExchange exchange(2s);
    // No round has been started, so there is no ID an answer could fit.
    EXPECT_EQ(exchange.answer("1", std::vector<std::string> { "x" }).error().message(),
        "No sign-in question is waiting for this answer.");

    struct Recorder final : EventSink
    {
        // Hands the ID of the round from the asking thread to the test. A promise can be set once,
        // so a recorder serves a single round.
        std::promise<std::string> id;
        void emit(std::string_view, nlohmann::ordered_json const& payload) noexcept override
        {
            id.set_value(payload["id"].get<std::string>());
        }
    } recorder;
    // The prompter blocks until it is answered, so it runs on another thread while the test sends
    // its answers.
    auto waiting = std::async(std::launch::async,
        [&] { return exchange.prompter(recorder)(SignInQuestions { "", "", { { "Code: ", true } } }); });
    auto id = recorder.id.get_future().get();
    // A refused answer leaves the round open: first two answers to one question, then one that is
    // a byte over the limit, and "7" is still accepted after both.
    EXPECT_EQ(exchange.answer(id, std::vector<std::string> { "1", "2" }).error().message(),
        "The server asked 1 questions and 2 answers came.");
    EXPECT_FALSE(
        exchange.answer(id, std::vector<std::string> { std::string(MAX_SIGN_IN_TEXT_BYTES + 1, 'x') }));
    ASSERT_TRUE(exchange.answer(id, std::vector<std::string> { "7" }));
    EXPECT_EQ(waiting.get().value(), std::vector<std::string> { "7" });
    // The accepted answer has closed the round, so its ID is worth nothing now, even with the same
    // text.
    EXPECT_FALSE(exchange.answer(id, std::vector<std::string> { "7" }));

    // Nobody answers: the round gives up after its limit.
    SignInExchange impatient(50ms);
    NoEvents nobody;
    EXPECT_EQ(impatient.prompter(nobody)(SignInQuestions {}).error().message(), "no answer came in time");
}

} // namespace
