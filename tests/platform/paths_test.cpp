// The path rules every platform shares.
#include <platform/paths.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vellart {
namespace {

    TEST(ParentFolder, NamesTheFolderThatHoldsTheLastComponent)
    {
        struct Case
        {
            char const* path;
            char const* parent;
        };
        for (auto const& [path, parent] : std::to_array<Case>({
                 { "/home/user/file.txt", "/home/user" },
                 { "folder/file", "folder" },
                 // A trailing slash ends no component: "out/" is the folder "out".
                 { "/home/user/out/", "/home/user" },
                 { "/home/user/out///", "/home/user" },
                 { "out/", "." },
                 // Repeated slashes count as one, before and inside the parent.
                 { "/home//user//file", "/home//user" },
                 { "a//b", "a" },
                 { "//file", "/" },
                 // The root holds itself and what lies directly in it.
                 { "/", "/" },
                 { "///", "/" },
                 { "/file", "/" },
                 // Without a slash the name lies in the current folder.
                 { "file", "." },
                 { ".", "." },
                 { "", "." },
                 { "../x", ".." },
             }))
            EXPECT_EQ(parent_folder(path), parent) << '"' << path << '"';
    }

} // namespace
} // namespace vellart
