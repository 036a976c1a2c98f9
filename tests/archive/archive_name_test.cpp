#include <archive/archive_name.h>

#include <gtest/gtest.h>

#include <array>

using namespace vellart;

TEST(ArchiveName, DecidesTheFormatFromTheFileNameAlone)
{
    struct Case
    {
        char const* path;
        char const* format; // nullptr: refused
    };
    for (auto const& [path, format] : std::to_array<Case>({
             { "a.zip", "ZIP" },
             { "/home/u/Backup.ZIP", "ZIP" },
             { ".zip", "ZIP" },
             { "x.tar", "TAR" },
             { "x.Tar", "TAR" },
             { "x.tgz", "TAR.GZ" },
             { "X.TGZ", "TAR.GZ" },
             { ".tgz", "TAR.GZ" },
             { "a.Tar.Gz", "TAR.GZ" },
             { ".tar.gz", "TAR.GZ" },
             { "folder.zip/inner.tar", "TAR" },
             { "zip", nullptr },
             { "a.gz", nullptr },
             { "a.tar.bz2", nullptr },
             { "a.zipx", nullptr },
             { "tar", nullptr },
             { "", nullptr },
             { "/", nullptr },
             { "a.zip/", nullptr },
             { "a.zip/..", nullptr },
             { "bad-\xff.zip", nullptr },
         })) {
        auto detected = detect_format(path);
        if (format == nullptr) {
            ASSERT_FALSE(detected) << path;
            EXPECT_EQ(detected.error().message(), "choose a ZIP, TAR, TAR.GZ or TGZ archive") << path;
            EXPECT_FALSE(is_archive_name(path)) << path;
        } else {
            ASSERT_TRUE(detected) << path << ": " << detected.error().message();
            EXPECT_EQ(*detected, format) << path;
            EXPECT_TRUE(is_archive_name(path)) << path;
        }
    }
}
