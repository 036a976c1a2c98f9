// Paths cross the seam as UTF-8: a name outside ASCII reaches the file system as that name (not as its
// bytes read in a legacy code page) and comes back from it unchanged.
#include "../support/sandbox.h"

#include <platform/files.h>
#include <platform/folders.h>
#include <platform/paths.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

namespace vellart {
namespace {

    std::filesystem::path from_utf8(std::string const& text)
    {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    }

    TEST(UnicodePath, ANameOutsideAsciiRoundTripsThroughEveryKindOfCall)
    {
        testing::Sandbox sandbox;
        std::string const folder_name = "Résumé — データ";
        std::string const file_name = "naïve ☃ 🎉.txt";
        auto const folder = sandbox / folder_name;
        ASSERT_TRUE(create_folders(folder));
        {
            auto file = create_exclusive(folder + "/" + file_name);
            ASSERT_TRUE(file) << file.error().message();
            std::string const bytes = "contents";
            ASSERT_TRUE(write_all(file->get(), std::as_bytes(std::span(bytes))));
        }
        // The file system holds the real name, as another program asking by that name finds it.
        EXPECT_TRUE(std::filesystem::is_regular_file(from_utf8(folder) / from_utf8(file_name)));

        auto reader = FolderReader::open(folder);
        ASSERT_TRUE(reader) << reader.error().message();
        auto entry = reader->next();
        ASSERT_TRUE(entry && *entry);
        EXPECT_EQ((*entry)->name, file_name);
        EXPECT_EQ((*entry)->size, 8U);
        EXPECT_EQ(list_folder_names(folder).value(), std::vector<std::string> { file_name });
        auto handle = FolderHandle::open(folder);
        ASSERT_TRUE(handle) << handle.error().message();
        EXPECT_EQ(handle->child_names().value(), std::vector<std::string> { file_name });
        EXPECT_TRUE(handle->child_status(file_name).value().has_value());

        auto const renamed = folder + "/" + "Ωμέγα.txt";
        ASSERT_TRUE(rename_no_replace(folder + "/" + file_name, renamed));
        EXPECT_EQ(status_no_follow(renamed).value().value().size, 8U);
        auto canonical = canonical_path(renamed);
        ASSERT_TRUE(canonical) << canonical.error().message();
        EXPECT_TRUE(canonical->ends_with(folder_name + "/Ωμέγα.txt")
            || canonical->ends_with(folder_name + "\\Ωμέγα.txt"))
            << *canonical;
        EXPECT_TRUE(open_for_reading_no_follow(renamed));
    }

} // namespace
} // namespace vellart
