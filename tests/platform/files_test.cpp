// What every platform's file calls promise: publishing never replaces, exclusive creation never goes
// through a link, and the exclusive lock keeps out other threads and other processes.
#include "../support/sandbox.h"
#include "../support/wine.h"

#include <platform/files.h>
#include <platform/os_error.h>

#include <gtest/gtest.h>

#include <array>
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

    // Windows makes symbolic links only with Developer Mode or the right to create them, and Wine makes
    // none: where no link can be made, the cases that need one are left out. A run on real Windows with
    // that right must check them: CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT refuses a live and a
    // dangling link with ERROR_ALREADY_EXISTS and writes nothing through either; MoveFileExW refuses a
    // dangling link as a taken name; the no-follow opens refuse a link (ERROR_CANT_RESOLVE_FILENAME).
    bool make_link(std::string const& target, std::string const& link)
    {
        std::error_code error;
        std::filesystem::create_symlink(target, link, error);
        return !error;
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
            std::vector<char const*> taken_names { "taken-file", "taken-folder" };
            bool const with_link = make_link("nowhere", sandbox / "taken-dangling-link");
            if (with_link)
                taken_names.push_back("taken-dangling-link");
            for (auto const* taken : taken_names) {
                EXPECT_EQ(message_of(publish(sandbox / "new", sandbox / taken)),
                    os_error_text(os_errors::NAME_TAKEN))
                    << call << " onto " << taken;
                EXPECT_EQ(sandbox.read_file("new"), "new bytes") << call;
            }
            EXPECT_EQ(sandbox.read_file("taken-file"), "old bytes") << call;
            EXPECT_TRUE(std::filesystem::is_empty(sandbox / "taken-folder")) << call;
            if (with_link) {
                EXPECT_TRUE(std::filesystem::is_symlink(sandbox / "taken-dangling-link")) << call;
            }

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
                    EXPECT_EQ(results[i].error().message(), os_error_text(os_errors::NAME_TAKEN)) << call;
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
        if (!make_link(sandbox / "target", sandbox / "live-link")
            || !make_link(sandbox / "absent", sandbox / "dangling-link"))
            GTEST_SKIP() << "no symbolic link can be made here (see make_link)";
        sandbox.write_file("file", "kept");

        for (auto const* name : { "live-link", "dangling-link", "file" }) {
            auto created = create_exclusive(sandbox / name);
            ASSERT_FALSE(created) << name;
            EXPECT_EQ(created.error().message(), os_error_text(os_errors::NAME_TAKEN)) << name;
        }
        EXPECT_EQ(sandbox.read_file("target"), "kept");
        EXPECT_EQ(sandbox.read_file("file"), "kept");
        EXPECT_FALSE(std::filesystem::exists(sandbox / "absent")) << "created through the dangling link";
        EXPECT_TRUE(std::filesystem::is_symlink(sandbox / "dangling-link"));

        auto created = create_exclusive(sandbox / "new");
        ASSERT_TRUE(created) << created.error().message();
#ifndef _WIN32 // Windows files have no mode: they take the permissions of their folder
        EXPECT_EQ(std::filesystem::status(sandbox / "new").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    }

    // The calls that never follow a link refuse to open one and describe the link itself.
    TEST(NoFollow, OpensRefuseALinkAndStatusDescribesIt)
    {
        Sandbox sandbox;
        sandbox.write_file("target", "kept");
        if (!make_link(sandbox / "target", sandbox / "link"))
            GTEST_SKIP() << "no symbolic link can be made here (see make_link)";
        auto const link = sandbox / "link";
        EXPECT_FALSE(open_for_reading_no_follow(link));
        EXPECT_FALSE(open_for_update_no_follow(link));
        EXPECT_FALSE(open_for_reading_if_present(link));
        EXPECT_TRUE(open_for_reading(link));
        EXPECT_EQ(status_no_follow(link).value().value().kind, FileStatus::Kind::Symlink);
        auto const followed = status_following(link).value().value();
        EXPECT_EQ(followed.kind, FileStatus::Kind::File);
        EXPECT_EQ(followed.size, 4U);
        EXPECT_EQ(sandbox.read_file("target"), "kept");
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
        auto const self = testing::current_executable();
        auto probe = [&]() -> std::string {
            auto output = testing::run_process(self,
                { "--gtest_filter=ExclusiveFileLock.SecondProcessTriesTheLock", "--gtest_brief=1" },
                { std::string(LOCK_PROBE_VARIABLE) + "=" + path });
            EXPECT_EQ(output.exit_code, 0) << output.standard_error;
            std::erase(output.standard_output, '\r'); // Windows ends text lines with "\r\n"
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

#ifdef _WIN32
    std::wstring wide(std::string const& path)
    {
        return std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
    }

    // A temporary file fills with FILE_ATTRIBUTE_TEMPORARY (the system may keep it in memory), and the
    // file published from it is an ordinary file again.
    TEST(WindowsFiles, PublishingClearsTheTemporaryAttribute)
    {
        Sandbox sandbox;
        auto temporary = TemporaryFile::create_in(sandbox.path(), ".tmp").value();
        auto const attributes = ::GetFileAttributesW(wide(temporary.path()).c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        if (testing::running_under_wine() && (attributes & FILE_ATTRIBUTE_TEMPORARY) == 0)
            GTEST_SKIP()
                << "Wine does not keep FILE_ATTRIBUTE_TEMPORARY: a run on real Windows must check that "
                   "a temporary file has it and the published file has not";
        EXPECT_NE(attributes & FILE_ATTRIBUTE_TEMPORARY, 0U);
        ASSERT_TRUE(temporary.close());
        ASSERT_TRUE(rename_no_replace(temporary.path(), sandbox / "published"));
        temporary.keep();
        auto const published = ::GetFileAttributesW(wide(sandbox / "published").c_str());
        ASSERT_NE(published, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(published & FILE_ATTRIBUTE_TEMPORARY, 0U);
    }

    // LockFileEx locks are enforced: while the lock is held, another handle can neither read nor write
    // the lock file (so the lock file holds nothing anyone reads).
    TEST(WindowsFiles, TheLockKeepsOtherHandlesFromReadingAndWriting)
    {
        Sandbox sandbox;
        sandbox.write_file("lock", "x");
        auto const held = ExclusiveFileLock::try_acquire(sandbox / "lock", "busy");
        ASSERT_TRUE(held) << held.error().message();
        auto other = open_for_update_no_follow(sandbox / "lock").value();
        std::array<std::byte, 1> buffer {};
        auto const read = read_some(other.get(), buffer);
        auto const written = write_all(other.get(), buffer);
        if (testing::running_under_wine() && (read || written))
            GTEST_SKIP()
                << "Wine does not enforce LockFileEx on reads and writes: a run on real Windows must "
                   "check that both fail with ERROR_LOCK_VIOLATION's text";
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), os_error_text(ERROR_LOCK_VIOLATION));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), os_error_text(ERROR_LOCK_VIOLATION));
    }
#endif

} // namespace
} // namespace vellart
