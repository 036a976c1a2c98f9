// Deleting, renaming and creating local items through the commands the Files view calls, on a real
// file system: links inside a deleted folder go without their targets, and nothing existing is ever
// replaced.
#include "../support/sandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace vellart::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A path in double quotes, as the commands' messages name it. Built by appending: GCC 12 at -O3 warns
// about `"\"" + std::string` (a false -Wrestrict in the library's operator+), which fails the build.
std::string quoted(std::string const& path)
{
    std::string text = "\"";
    text += path;
    text += '"';
    return text;
}

// A folder "tree" holding two files, a sub-folder with a third, and links to a folder and a file
// outside it (in "outside", which must survive any deletion of "tree").
class LocalTree : public ::testing::Test
{
protected:
    LocalTree()
    {
        sandbox.make_folder("outside");
        sandbox.write_file("outside/keep.txt", "precious");
        sandbox.make_folder("tree/sub");
        // The three files hold 1, 2 and 3 bytes, so a tally's byte total also shows which of them
        // were counted: leaving out sub/three.txt, for example, gives 3 instead of 6.
        sandbox.write_file("tree/one.txt", "1");
        sandbox.write_file("tree/two.txt", "22");
        sandbox.write_file("tree/sub/three.txt", "333");
        // This link lies one level down and the other at the top, so a walk of "tree" meets one
        // link by descending into "sub" and one directly.
        fs::create_directory_symlink(sandbox / "outside", sandbox / "tree/sub/to_outside");
        fs::create_symlink(sandbox / "outside/keep.txt", sandbox / "tree/to_keep");
    }

    // GoogleTest constructs a new fixture object for every test, so each one starts from an
    // untouched tree and may delete or rename in it freely.
    Sandbox sandbox;
};

} // namespace

TEST_F(LocalTree, CountingWalksFoldersButNotLinks)
{
    // The tally reads files, sub-folders, links, bytes: three files, "sub" alone (the starting
    // folder is not counted), two links, and 1 + 2 + 3 = 6 bytes. Following either link would add
    // the 8 bytes of outside/keep.txt.
    EXPECT_EQ(answer_of(run_cmd("count_local", { { "path", sandbox / "tree" } })), folder_tally(3, 1, 2, 6));
    EXPECT_EQ(answer_of(run_cmd("count_local", { { "path", sandbox / "tree/one.txt" } })),
        folder_tally(1, 0, 0, 1));
    // A link given as the starting path is treated like one met during the walk: it counts as one
    // link with no bytes, and the folder behind it is not entered.
    EXPECT_EQ(answer_of(run_cmd("count_local", { { "path", sandbox / "tree/sub/to_outside" } })),
        folder_tally(0, 0, 1, 0));
}

TEST_F(LocalTree, DeletingAFolderRemovesItsLinksAndLeavesTheirTargets)
{
    // Deleting answers with the same tally that counting gives for this tree, so what was removed
    // can be compared with what was counted beforehand.
    EXPECT_EQ(answer_of(run_cmd("delete_local", { { "path", sandbox / "tree" } })), folder_tally(3, 1, 2, 6));
    EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox / "tree")));
    EXPECT_EQ(sandbox.read_file("outside/keep.txt"), "precious");
}

TEST_F(LocalTree, DeletingALinkToAFolderRemovesOnlyTheLink)
{
    answer_of(run_cmd("delete_local", { { "path", sandbox / "tree/sub/to_outside" } }));
    // symlink_status looks at the link itself. A plain exists(path) follows it, and would also be
    // false if the target had been deleted and the link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox / "tree/sub/to_outside")));
    EXPECT_EQ(sandbox.read_file("outside/keep.txt"), "precious");
    EXPECT_TRUE(fs::exists(sandbox / "tree/sub/three.txt"));
}

TEST_F(LocalTree, DeletingWhatIsGoneOrNoItemSaysSo)
{
    // The message repeats the path exactly as it was given. The next two paths end in a slash, so
    // they have no last component to delete, and they get a different message from an item that is
    // missing.
    EXPECT_EQ(message_of(run_cmd("delete_local", { { "path", sandbox / "tree/missing" } })),
        quoted(sandbox / "tree/missing") + " no longer exists.\n");
    EXPECT_EQ(message_of(run_cmd("delete_local", { { "path", sandbox / "tree/" } })),
        quoted(sandbox / "tree/") + " does not name a file or folder.\n");
    EXPECT_EQ(
        message_of(run_cmd("delete_local", { { "path", "/" } })), "\"/\" does not name a file or folder.\n");
    // Shows that "tree/" was refused outright, not shortened to "tree" and deleted.
    EXPECT_TRUE(fs::exists(sandbox / "tree/one.txt"));
}

TEST_F(LocalTree, RenamingNeverReplacesAnything)
{
    // A dangling link still occupies its name, but a check that follows links would call the name
    // free, and a plain POSIX rename would then replace the link. The loop tries a file, a folder,
    // a dangling link and a live link.
    fs::create_symlink("nowhere", sandbox / "tree/dangling");
    for (char const* taken : { "two.txt", "sub", "dangling", "to_keep" }) {
        EXPECT_EQ(message_of(run_cmd(
                      "rename_local", { { "path", sandbox / "tree/one.txt" }, { "newName", taken } })),
            "An item named \"" + std::string(taken) + "\" already exists in \"" + (sandbox / "tree")
                + "\".\n");
    }
    // The two contents differ, so these reads would reveal a rename that had gone ahead despite
    // the message.
    EXPECT_EQ(sandbox.read_file("tree/one.txt"), "1");
    EXPECT_EQ(sandbox.read_file("tree/two.txt"), "22");

    // A successful rename answers with the item's new full path, and a folder moves with
    // everything in it.
    EXPECT_EQ(
        answer_of(run_cmd("rename_local", { { "path", sandbox / "tree/sub" }, { "newName", "renamed" } })),
        sandbox / "tree/renamed");
    EXPECT_EQ(sandbox.read_file("tree/renamed/three.txt"), "333");
    EXPECT_FALSE(fs::exists(sandbox / "tree/sub"));
}

TEST_F(LocalTree, ANewNameIsOneComponentOfTheFolder)
{
    struct Case
    {
        // A std::string, because one name holds a NUL character. The explicit length 8 covers
        // "nul", the NUL and "name"; built from the literal alone, the string would stop at "nul",
        // which is an acceptable name.
        std::string name;
        char const* message;
    };
    for (auto const& [name, message] : std::to_array<Case>({
             { "", "A name cannot be empty." },
             { ".", "\".\" cannot be used as a name." },
             { "..", "\"..\" cannot be used as a name." },
             { "../escaped", "A name cannot contain a slash." },
             { "sub/inside", "A name cannot contain a slash." },
             { std::string("nul\0name", 8), "A name cannot contain a NUL character." },
         })) {
        // Renaming and creating must refuse the same names with the same words. Every case renames
        // the same one.txt, which works only because each attempt is refused and leaves it in
        // place.
        EXPECT_EQ(message_of(
                      run_cmd("rename_local", { { "path", sandbox / "tree/one.txt" }, { "newName", name } })),
            std::string(message) + "\n")
            << name;
        EXPECT_EQ(
            message_of(run_cmd("create_local_folder", { { "folder", sandbox / "tree" }, { "name", name } })),
            std::string(message) + "\n")
            << name;
    }
    EXPECT_EQ(sandbox.read_file("tree/one.txt"), "1");
    // This is where "../escaped" would have landed, since ".." leads from "tree" to the sandbox's
    // own folder.
    EXPECT_FALSE(fs::exists(sandbox / "escaped"));
}

TEST_F(LocalTree, ANewFolderTakesNoNameInUse)
{
    EXPECT_EQ(
        answer_of(run_cmd("create_local_folder", { { "folder", sandbox / "tree" }, { "name", "fresh" } })),
        sandbox / "tree/fresh");
    EXPECT_TRUE(fs::is_directory(sandbox / "tree/fresh"));
    // "fresh" is the folder created just above: asking for an existing folder again is an error,
    // not a silent success.
    for (char const* taken : { "fresh", "one.txt", "to_keep" })
        EXPECT_EQ(
            message_of(run_cmd("create_local_folder", { { "folder", sandbox / "tree" }, { "name", taken } })),
            "An item named \"" + std::string(taken) + "\" already exists in \"" + (sandbox / "tree")
                + "\".\n");
    EXPECT_EQ(sandbox.read_file("tree/one.txt"), "1");
}

TEST_F(LocalTree, OnlyAFileGivenByItsFullPathIsOpened)
{
    sandbox.write_file("tree/run.sh", "#!/bin/sh\necho ran\n");
    fs::permissions(sandbox / "tree/run.sh", fs::perms::owner_all);
    // The test sets no execute permission on this one and its ending is in upper case, so a check
    // of permissions alone, or of a lower-case ".desktop" alone, would let it through.
    sandbox.write_file("tree/Open Me.DESKTOP", "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    struct Case
    {
        std::string path;
        std::string message;
    };
    // The expected messages differ in what they quote: the first three repeat the path as given,
    // while the refusals to start a program name only the file.
    for (auto const& [path, message] : std::to_array<Case>({
             { "tree/one.txt", "\"tree/one.txt\" is not a full path." },
             { sandbox / "tree/sub", quoted(sandbox / "tree/sub") + " is not a file." },
             { sandbox / "tree/gone.txt", quoted(sandbox / "tree/gone.txt") + " no longer exists." },
             // Programs and launchers, however they came, are never handed to the opener.
             { sandbox / "tree/run.sh",
                 "Vellart does not start programs: open \"run.sh\" from your file manager if you trust it." },
             { sandbox / "tree/Open Me.DESKTOP",
                 "Vellart does not start programs: open \"Open Me.DESKTOP\" from your file manager if you "
                 "trust it." },
         }))
        EXPECT_EQ(message_of(run_cmd("open_local_file", { { "path", path } })), message + "\n") << path;
}

TEST_F(LocalTree, OnlyAFolderGivenByItsFullPathIsShown)
{
    struct Case
    {
        std::string path;
        std::string message;
    };
    // These are the refusals only; the case where a folder is really opened needs a desktop and
    // has its own test below.
    for (auto const& [path, message] : std::to_array<Case>({
             { "tree/sub", "\"tree/sub\" is not a full path." },
             { sandbox / "tree/one.txt", quoted(sandbox / "tree/one.txt") + " is not a folder." },
             { sandbox / "tree/gone", quoted(sandbox / "tree/gone") + " no longer exists." },
         }))
        EXPECT_EQ(message_of(run_cmd("open_local_folder", { { "path", path } })), message + "\n") << path;
}

TEST(OpenLocalFolder, HandsTheFolderToTheFileManager)
{
    if (!fs::exists("/usr/bin/xdg-open"))
        GTEST_SKIP() << "xdg-open (xdg-utils, installed by scripts/setup) is missing";
    // A desktop of our own whose file manager is a script that writes down the folder it is given.
    Sandbox sandbox;
    sandbox.make_folder("data/applications");
    sandbox.make_folder("config");
    // The space, semicolon and $( ) would reveal a shell on the way: even inside double quotes, it
    // would turn the name into "extracted; x".
    sandbox.make_folder("extracted; $(echo x)");
    // printf '%s' adds no newline, so the file "shown" can be compared with the path exactly.
    sandbox.write_file("manager.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (sandbox / "shown") + "\"\n");
    fs::permissions(sandbox / "manager.sh", fs::perms::owner_all);
    // In a desktop entry's Exec line, %f stands for a single file path, which reaches the script
    // as its first argument. inode/directory is the MIME type for folders.
    sandbox.write_file("data/applications/vellart-test-manager.desktop",
        "[Desktop Entry]\nType=Application\nName=Test manager\nExec=" + (sandbox / "manager.sh")
            + " %f\nMimeType=inode/directory;\n");
    // The association names the desktop entry by its file name under data/applications, so the two
    // names must be changed together.
    sandbox.write_file(
        "config/mimeapps.list", "[Default Applications]\ninode/directory=vellart-test-manager.desktop\n");

    // The XDG directories point into the sandbox, so the lookup finds the entry and association
    // written above instead of the user's own. The emptied variables keep the desktop session
    // running the tests from steering the choice.
    auto output = run_cmd("open_local_folder", { { "path", sandbox / "extracted; $(echo x)" } },
        { "DISPLAY=:99",
            "WAYLAND_DISPLAY=", "XDG_CURRENT_DESKTOP=", "XDG_CONFIG_HOME=" + (sandbox / "config"),
            "XDG_DATA_HOME=" + (sandbox / "data"), "XDG_DATA_DIRS=" + (sandbox / "data") });
    // An assertion, so that a failed command ends the test here with its error text instead of
    // waiting out the loop below.
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    // At most 200 waits of 50 ms, about ten seconds. If the file never appears, the loop just ends
    // and the comparison after it fails the test.
    for (int attempt = 0; attempt < 200 && !fs::exists(sandbox / "shown"); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sandbox.read_file("shown"), sandbox / "extracted; $(echo x)");
}

TEST(OpenLocalFile, HandsTheFileToTheDefaultApplicationForItsType)
{
    if (!fs::exists("/usr/bin/xdg-open"))
        GTEST_SKIP() << "xdg-open (xdg-utils, installed by scripts/setup) is missing";
    // A desktop of our own: the default application for text files is a script that copies the file
    // it is given next to the marker path.
    Sandbox sandbox;
    sandbox.make_folder("data/applications");
    sandbox.make_folder("config");
    // Copying the file, rather than noting its path, shows that the path handed over can really be
    // opened.
    sandbox.write_file("opener.sh", "#!/bin/sh\ncp \"$1\" \"" + (sandbox / "opened") + "\"\n");
    fs::permissions(sandbox / "opener.sh", fs::perms::owner_all);
    sandbox.write_file("data/applications/vellart-test-opener.desktop",
        "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + (sandbox / "opener.sh")
            + " %f\nMimeType=text/plain;\n");
    sandbox.write_file(
        "config/mimeapps.list", "[Default Applications]\ntext/plain=vellart-test-opener.desktop\n");
    // The .txt ending and plain content make this text/plain, the type associated above. The rest
    // of the name would be altered or split by a shell, and cp would then not find the file.
    sandbox.write_file("a note; $(echo x).txt", "hello\n");

    auto output = run_cmd("open_local_file", { { "path", sandbox / "a note; $(echo x).txt" } },
        { "DISPLAY=:99",
            "WAYLAND_DISPLAY=", "XDG_CURRENT_DESKTOP=", "XDG_CONFIG_HOME=" + (sandbox / "config"),
            "XDG_DATA_HOME=" + (sandbox / "data"), "XDG_DATA_DIRS=" + (sandbox / "data") });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    // The opener runs on after the command has answered.
    for (int attempt = 0; attempt < 200 && !fs::exists(sandbox / "opened"); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sandbox.read_file("opened"), "hello\n");
}
