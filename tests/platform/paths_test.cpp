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

#ifdef _WIN32
    // Windows paths: "\" separates as "/" does, and a drive or a share is a root that holds itself.
    TEST(ParentFolder, KnowsWindowsRoots)
    {
        struct Case
        {
            char const* path;
            char const* parent;
        };
        for (auto const& [path, parent] : std::to_array<Case>({
                 { "C:\\Users\\me\\file.txt", "C:\\Users\\me" },
                 { "C:\\Users\\me\\out\\", "C:\\Users\\me" },
                 { "C:\\file", "C:\\" },
                 { "C:\\", "C:\\" },
                 { "C:/data/file", "C:/data" },
                 { "C:/file", "C:/" },
                 { "C:file", "C:" },
                 { "\\\\server\\share\\folder\\file", "\\\\server\\share\\folder" },
                 { "\\\\server\\share\\file", "\\\\server\\share\\" },
                 { "\\\\server\\share\\", "\\\\server\\share\\" },
                 { "folder\\file", "folder" },
                 { "mixed/folder\\file", "mixed/folder" },
             }))
            EXPECT_EQ(parent_folder(path), parent) << '"' << path << '"';
    }
#endif

} // namespace
} // namespace vellart
