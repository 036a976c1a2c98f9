#include "../support/sandbox.h"

#include <platform/folders.h>
#include <platform/os_error.h>

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellart {
namespace {

    TEST(PrivateFolder, RefusesAFile)
    {
        testing::Sandbox sandbox;
        auto const file = sandbox / "file";
        std::ofstream(file) << "not a folder";
        auto not_folder = create_private_folder(file);
        ASSERT_FALSE(not_folder);
        EXPECT_EQ(not_folder.error().message(), os_error_text(os_errors::NOT_A_FOLDER));
    }

#ifndef _WIN32 // modes and owners as POSIX systems have them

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
        EXPECT_EQ(mode_of(foreign), 0755U);
    }
#endif

} // namespace
} // namespace vellart
