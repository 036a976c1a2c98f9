/*
 * Checks create_private_folder and FolderReader on real folders in a Sandbox. A private folder
 * must end up with mode 0700 whether it was just made or already there, and a plain file or
 * another user's folder must be refused. For the reader, one large folder is read both through
 * next() and through read_all(), and fields_of turns the two results into comparable tuples. Apart
 * from the refusal of a file, the tests are built only for non-Windows systems.
 */
#include "../support/sandbox.h"

#include <platform/folders.h>
#include <platform/os_error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellart {
namespace {

    TEST(PrivateFolder, RefusesAFile)
    {
        testing::Sandbox sandbox;
        auto const file = sandbox / "file";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the call below.
        std::ofstream(file) << "not a folder";
        auto not_folder = create_private_folder(file);
        ASSERT_FALSE(not_folder);
        EXPECT_EQ(not_folder.error().message(), os_error_text(os_errors::NOT_A_FOLDER));
    }

#ifndef _WIN32 // modes and owners as POSIX systems have them

    // The mask drops the file type and keeps the permission, set-id and sticky bits. If stat
    // fails, the zeroed info makes the result 0.
    mode_t mode_of(std::string const& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    // Folders made by an earlier version (0755, as a default umask leaves them) or by the user are closed
    // to others; new ones are made closed, parents included.
    TEST(PrivateFolder, CreatesAndNarrowsFoldersToTheirUser)
    {
        testing::Sandbox sandbox;
        // Under 022 a folder made with 0777 would come out as 0755. A stricter inherited mask such
        // as 077 would give 0700 by itself and hide a missing restriction. The mask belongs to the
        // whole process, so it is put back before any ASSERT can return.
        auto const old_mask = ::umask(022);
        auto const created = sandbox / "data/com.example/webview";
        auto made = create_private_folder(created);
        ::umask(old_mask);
        ASSERT_TRUE(made) << made.error().message();
        EXPECT_EQ(mode_of(sandbox / "data"), 0700U);
        EXPECT_EQ(mode_of(created), 0700U);

        for (mode_t loose : { 0755, 0750, 0777, 0701 }) {
            auto const folder = sandbox / ("loose-" + std::to_string(loose));
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            // The umask filters the mode given to mkdir, so only chmod sets exactly these bits:
            // 0777 would become 0755 under 022.
            ASSERT_EQ(::chmod(folder.c_str(), loose), 0);
            auto narrowed = create_private_folder(folder);
            ASSERT_TRUE(narrowed) << narrowed.error().message();
            EXPECT_EQ(mode_of(folder), 0700U) << loose;
        }
    }

    TEST(PrivateFolder, RefusesAFolderOfAnotherUser)
    {
        testing::Sandbox sandbox;
        auto const foreign = sandbox / "foreign";
        ASSERT_EQ(::mkdir(foreign.c_str(), 0755), 0);
        if (::geteuid() != 0)
            GTEST_SKIP() << "giving a folder to another user needs root";
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        auto refused = create_private_folder(foreign);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "The folder \"" + foreign + "\" belongs to another user.");
        // The refusal must come before any change: root could have narrowed this folder, yet its
        // mode stays 0755.
        EXPECT_EQ(mode_of(foreign), 0755U);
    }

    std::vector<std::tuple<std::string, FolderEntryInfo::Kind, std::uint64_t, std::int64_t>> fields_of(
        std::vector<FolderEntryInfo> const& entries)
    {
        std::vector<std::tuple<std::string, FolderEntryInfo::Kind, std::uint64_t, std::int64_t>> fields;
        for (auto const& entry : entries)
            fields.emplace_back(entry.name, entry.kind, entry.size, entry.modified_seconds);
        return fields;
    }

    // A folder this large is described on two threads; what it reads must be exactly what reading it
    // entry by entry gives, in the same order.
    TEST(FolderReader, ReadsALargeFolderWholeAsItReadsItEntryByEntry)
    {
        testing::Sandbox sandbox;
        constexpr int COUNT = 5000;
        for (int index = 0; index < COUNT; ++index) {
            auto const name = "entry-" + std::to_string(index);
            // The order of these tests matters: index 0 divides by both 100 and 101 and becomes a
            // folder, not a link.
            if (index % 100 == 0)
                sandbox.make_folder(name);
            else if (index % 101 == 0)
                ASSERT_EQ(::symlink("entry-1", (sandbox / name).c_str()), 0);
            else
                sandbox.write_file(name, std::string(static_cast<std::size_t>(index % 37), 'x'));
        }
        timespec const times[2] = { { 1700000000, 0 }, { 1700000000, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, (sandbox / "entry-7").c_str(), times, 0), 0);

        auto reader = FolderReader::open(sandbox.path());
        ASSERT_TRUE(reader) << reader.error().message();
        std::vector<FolderEntryInfo> one_by_one;
        // Each step can fail, and a successful but empty answer marks the end of the folder.
        for (;;) {
            auto next = reader->next();
            ASSERT_TRUE(next) << next.error().message();
            if (!*next)
                break;
            one_by_one.push_back(std::move(**next));
        }
        // The first reader is used up, so a second one starts afresh; the folder must not change
        // between the two readings.
        auto whole = FolderReader::open(sandbox.path()).value().read_all();
        ASSERT_TRUE(whole) << whole.error().message();

        ASSERT_EQ(whole->size(), std::size_t { COUNT });
        EXPECT_EQ(fields_of(*whole), fields_of(one_by_one));
        auto const seventh = std::ranges::find(*whole, std::string("entry-7"), &FolderEntryInfo::name);
        ASSERT_NE(seventh, whole->end());
        EXPECT_EQ(seventh->kind, FolderEntryInfo::Kind::File);
        EXPECT_EQ(seventh->size, 7U);
        EXPECT_EQ(seventh->modified_seconds, 1700000000);
        auto const counted = [&](FolderEntryInfo::Kind kind) {
            return std::ranges::count(*whole, kind, &FolderEntryInfo::kind);
        };
        EXPECT_EQ(counted(FolderEntryInfo::Kind::Directory), COUNT / 100);
        // Multiples of 101 below 5000 run from 0 to 4949, which is 50, less index 0, which is a
        // folder.
        EXPECT_EQ(counted(FolderEntryInfo::Kind::Symlink), 49);
    }
#endif

} // namespace
} // namespace vellart
