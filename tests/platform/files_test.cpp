// What every platform's file calls promise: publishing never replaces, exclusive creation never goes
// through a link, and the exclusive lock keeps out other threads and other processes.
#include "../support/sandbox.h"

#include <platform/files.h>
#include <platform/os_error.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vellart {
namespace {

    using testing::Sandbox;

    std::string message_of(Result<void> const& result)
    {
        return result ? "succeeded" : result.error().message();
    }

    using NoReplaceCall = std::function<Result<void>(std::string const&, std::string const&)>;

    std::array<std::pair<char const*, NoReplaceCall>, 2> const NO_REPLACE_CALLS { {
        { "rename_no_replace", rename_no_replace },
        { "move_no_replace", move_no_replace },
    } };

    TEST(NoReplaceRename, RefusesATakenNameAndLeavesBothSidesAsTheyWere)
    {
        for (auto const& [call, publish] : NO_REPLACE_CALLS) {
            Sandbox sandbox;
            sandbox.write_file("new", "new bytes");
            sandbox.write_file("taken-file", "old bytes");
            sandbox.make_folder("taken-folder");
            std::filesystem::create_symlink("nowhere", sandbox / "taken-dangling-link");
            for (auto const* taken : { "taken-file", "taken-folder", "taken-dangling-link" }) {
                EXPECT_EQ(message_of(publish(sandbox / "new", sandbox / taken)), os_error_text(EEXIST))
                    << call << " onto " << taken;
                EXPECT_EQ(sandbox.read_file("new"), "new bytes") << call;
            }
            EXPECT_EQ(sandbox.read_file("taken-file"), "old bytes") << call;
            EXPECT_TRUE(std::filesystem::is_empty(sandbox / "taken-folder")) << call;
            EXPECT_TRUE(std::filesystem::is_symlink(sandbox / "taken-dangling-link")) << call;

            EXPECT_EQ(message_of(publish(sandbox / "new", sandbox / "free")), "succeeded") << call;
            EXPECT_EQ(sandbox.read_file("free"), "new bytes") << call;
            EXPECT_FALSE(std::filesystem::exists(sandbox / "new")) << call;
        }
    }

    // Many publishers race for one name: exactly one wins, the name holds that one's whole file, and
    // every other file is still where it was.
    TEST(NoReplaceRename, ExactlyOneOfManyRacingPublishersGetsTheName)
    {
        constexpr int PUBLISHERS = 16;
        for (auto const& [call, publish] : NO_REPLACE_CALLS) {
            Sandbox sandbox;
            for (int i = 0; i < PUBLISHERS; ++i)
                sandbox.write_file(
                    "staged-" + std::to_string(i), std::string(4096, static_cast<char>('a' + i)));
            std::vector<Result<void>> results(PUBLISHERS);
            {
                std::vector<std::jthread> publishers;
                publishers.reserve(PUBLISHERS);
                for (int i = 0; i < PUBLISHERS; ++i)
                    publishers.emplace_back([&, i, publish = publish] {
                        results[i]
                            = publish(sandbox / ("staged-" + std::to_string(i)), sandbox / "published");
                    });
            }
            int winner = -1;
            for (int i = 0; i < PUBLISHERS; ++i) {
                auto const staged = sandbox / ("staged-" + std::to_string(i));
                if (results[i]) {
                    EXPECT_EQ(winner, -1) << call << ": two publishers got the name";
                    winner = i;
                    EXPECT_FALSE(std::filesystem::exists(staged)) << call;
                } else {
                    EXPECT_EQ(results[i].error().message(), os_error_text(EEXIST)) << call;
                    EXPECT_EQ(sandbox.read_file("staged-" + std::to_string(i)),
                        std::string(4096, static_cast<char>('a' + i)))
                        << call;
                }
            }
            ASSERT_NE(winner, -1) << call;
            EXPECT_EQ(sandbox.read_file("published"), std::string(4096, static_cast<char>('a' + winner)))
                << call;
        }
    }

    // A link at the name, live or dangling, is a taken name: creating never writes through it.
    TEST(ExclusiveCreate, NeverFollowsALinkAtTheName)
    {
        Sandbox sandbox;
        sandbox.write_file("target", "kept");
        std::filesystem::create_symlink(sandbox / "target", sandbox / "live-link");
        std::filesystem::create_symlink(sandbox / "absent", sandbox / "dangling-link");
        sandbox.write_file("file", "kept");

        for (auto const* name : { "live-link", "dangling-link", "file" }) {
            auto created = create_exclusive(sandbox / name);
            ASSERT_FALSE(created) << name;
            EXPECT_EQ(created.error().message(), os_error_text(EEXIST)) << name;
        }
        EXPECT_EQ(sandbox.read_file("target"), "kept");
        EXPECT_EQ(sandbox.read_file("file"), "kept");
        EXPECT_FALSE(std::filesystem::exists(sandbox / "absent")) << "created through the dangling link";
        EXPECT_TRUE(std::filesystem::is_symlink(sandbox / "dangling-link"));

        auto created = create_exclusive(sandbox / "new");
        ASSERT_TRUE(created) << created.error().message();
        EXPECT_EQ(std::filesystem::status(sandbox / "new").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    constexpr std::string_view BUSY = "busy";
    constexpr char const* LOCK_PROBE_VARIABLE = "VELLART_LOCK_PROBE";

    TEST(ExclusiveFileLock, KeepsOutAnotherThreadUntilReleased)
    {
        Sandbox sandbox;
        auto const path = sandbox / "lock";
        std::optional<ExclusiveFileLock> held;
        held.emplace(ExclusiveFileLock::try_acquire(path, std::string(BUSY)).value());

        auto from_another_thread = [&] {
            std::optional<Result<ExclusiveFileLock>> answer;
            std::jthread([&] {
                answer.emplace(ExclusiveFileLock::try_acquire(path, std::string(BUSY)));
            }).join();
            return std::move(answer).value();
        };
        auto other = from_another_thread();
        ASSERT_FALSE(other);
        EXPECT_EQ(other.error().message(), BUSY);
        // The same thread asking again is refused too: the lock is not reentrant.
        auto again = ExclusiveFileLock::try_acquire(path, std::string(BUSY));
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().message(), BUSY);

        held.reset();
        EXPECT_TRUE(from_another_thread()) << "still held after the holder was dropped";
    }

    // The second process of the next test: tries the lock its parent names and says what happened.
    TEST(ExclusiveFileLock, SecondProcessTriesTheLock)
    {
        char const* path = std::getenv(LOCK_PROBE_VARIABLE);
        if (path == nullptr)
            GTEST_SKIP() << "the second process of KeepsOutAnotherProcessUntilReleased";
        auto lock = ExclusiveFileLock::try_acquire(path, std::string(BUSY));
        std::printf("lock: %s\n", lock ? "acquired" : lock.error().message().c_str());
    }

    TEST(ExclusiveFileLock, KeepsOutAnotherProcessUntilReleased)
    {
        Sandbox sandbox;
        auto const path = sandbox / "lock";
        auto const self = std::filesystem::read_symlink("/proc/self/exe").string();
        auto probe = [&]() -> std::string {
            auto output = testing::run_process(self,
                { "--gtest_filter=ExclusiveFileLock.SecondProcessTriesTheLock", "--gtest_brief=1" },
                { std::string(LOCK_PROBE_VARIABLE) + "=" + path });
            EXPECT_EQ(output.exit_code, 0) << output.standard_error;
            for (auto const* answer : { "acquired", "busy" })
                if (output.standard_output.contains("lock: " + std::string(answer) + "\n"))
                    return answer;
            return output.standard_output;
        };

        std::optional<ExclusiveFileLock> held;
        held.emplace(ExclusiveFileLock::try_acquire(path, std::string(BUSY)).value());
        EXPECT_EQ(probe(), "busy");
        held.reset();
        EXPECT_EQ(probe(), "acquired");
    }

} // namespace
} // namespace vellart
