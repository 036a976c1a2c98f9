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

    // What a local path must be before a transfer or an archive takes it: absolute, and its last
    // component the name it is known by.
    TEST(LocalPathText, FinalComponentAndAbsolutePaths)
    {
        struct Case
        {
            char const* path;
            char const* final;
            bool absolute;
        };
        for (auto const& [path, final, absolute] : std::to_array<Case>({
                 { "/home/user/file.txt", "file.txt", true },
                 { "/file", "file", true },
                 { "/", "", true },
                 { "/home/user/out/", "", true },
                 { "folder/file", "file", false },
                 { "file", "file", false },
                 { "", "", false },
                 { "../x.zip", "x.zip", false },
#ifdef _WIN32
                 // "\" separates as "/" does; a drive's root, a share or a leading slash makes a path
                 // absolute, a drive's current folder does not.
                 { "C:\\Users\\me\\file.txt", "file.txt", true },
                 { "C:/Users/me/archive.tar.gz", "archive.tar.gz", true },
                 { "Z:\\tmp\\mixed/name.zip", "name.zip", true },
                 { "C:\\", "", true },
                 { "\\\\server\\share\\file", "file", true },
                 { "\\file", "file", true },
                 { "C:file", "C:file", false },
                 { "folder\\file", "file", false },
#else
                 // Elsewhere "\" is a character of a name like any other.
                 { "/home/user/a\\b", "a\\b", true },
                 { "C:\\file", "C:\\file", false },
#endif
             })) {
            EXPECT_EQ(final_component(path), final) << '"' << path << '"';
            EXPECT_EQ(is_absolute_path(path), absolute) << '"' << path << '"';
        }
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
