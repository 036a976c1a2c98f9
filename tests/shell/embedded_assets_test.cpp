// The embedded front end against the folder it was built from: every file is present under its
// relative path, decompresses to exactly its bytes, and carries the MIME type the page needs.
#include <shell/embedded_assets.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace vellart::shell {
namespace {

    namespace fs = std::filesystem;

    // Binary mode keeps the bytes as they are on disk, with no line-end translation. A file that
    // cannot be opened reads as an empty string, because a failed stream is at its end at once.
    std::string read_whole(fs::path const& path)
    {
        std::ifstream file(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    }

    TEST(EmbeddedAssets, HoldEveryFileOfTheBuiltFrontEndByteForByte)
    {
        fs::path const folder = VELLART_UI_DIST;
        std::set<std::string> on_disk;
        for (auto const& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            // Asset paths use forward slashes on every platform, so a file in a subfolder is
            // looked up as "folder/name.js".
            auto const relative = fs::relative(entry.path(), folder).generic_string();
            on_disk.insert(relative);
            auto const* asset = find_embedded_asset(relative);
            ASSERT_NE(asset, nullptr) << relative;
            auto bytes = decompress_asset(*asset);
            ASSERT_TRUE(bytes.has_value()) << relative;
            // The comparison sits inside EXPECT_TRUE so that a mismatch prints the path and not
            // two whole files.
            EXPECT_TRUE(*bytes == read_whole(entry.path())) << relative;
            // Data that does not shrink may grow by 16 bytes at most: a 100-byte file may take up
            // to 116.
            EXPECT_LE(asset->compressed.size(), bytes->size() + 16) << relative;
        }
        EXPECT_TRUE(on_disk.contains("index.html"));
        // Every file on disk was found above, so equal counts also rule out embedded assets that
        // have no file in the folder.
        EXPECT_EQ(embedded_assets().size(), on_disk.size());
        EXPECT_EQ(find_embedded_asset("missing.js"), nullptr);
        // Lookup takes the path exactly as stored, without a leading slash.
        EXPECT_EQ(find_embedded_asset("/index.html"), nullptr);
    }

    TEST(EmbeddedAssets, CarryTheTypeOfTheirExtension)
    {
        struct Case
        {
            char const* extension;
            char const* mime_type;
        };
        constexpr auto CASES = std::to_array<Case>({
            { ".html", "text/html; charset=utf-8" },
            { ".js", "text/javascript; charset=utf-8" },
            { ".css", "text/css; charset=utf-8" },
            { ".svg", "image/svg+xml" },
            { ".woff2", "font/woff2" },
            { ".txt", "text/plain; charset=utf-8" },
        });
        // An asset whose extension is not in the table passes unchecked, so a new file type needs
        // a row of its own.
        for (auto const& asset : embedded_assets()) {
            for (auto const& [extension, mime_type] : CASES) {
                if (asset.path.ends_with(extension)) {
                    EXPECT_EQ(asset.mime_type, mime_type) << asset.path;
                }
            }
        }
    }

    TEST(EmbeddedAssets, DamagedDataIsReportedNotServed)
    {
        auto const* index = find_embedded_asset("index.html");
        ASSERT_NE(index, nullptr);
        EmbeddedAsset truncated = *index;
        // Shortens the view held by the copy and leaves the embedded bytes alone. Of 101
        // compressed bytes, the first 50 remain.
        truncated.compressed = truncated.compressed.first(truncated.compressed.size() / 2);
        EXPECT_FALSE(decompress_asset(truncated).has_value());
        EmbeddedAsset wrong_size = *index;
        // The compressed data is whole here and its recorded size is one too many, so
        // decompression must also compare the size it produced with the size it was promised.
        wrong_size.original_size += 1;
        EXPECT_FALSE(decompress_asset(wrong_size).has_value());
    }

} // namespace
} // namespace vellart::shell
