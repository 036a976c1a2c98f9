/*
 * Checks folder listing, its sort order and the home lookup. Some tests run the list_local and
 * local_home commands and compare exit code and exact output text; others call list_local_folder,
 * sort_for_display and to_lower_full directly. Folder content is built in a Sandbox before the
 * call, and a file's time is set only after the file is written, because writing would move it
 * again.
 */
#include "../support/sandbox.h"

#include <listing/display_order.h>
#include <listing/local_listing.h>
#include <platform/text.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;

namespace {

// Stamps access and modification time alike, on a link itself rather than its target. A failed
// ASSERT leaves only this helper; the calling test runs on.
void set_modified(std::string const& path, time_t seconds)
{
    timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Gives the first entry of that name. Without a match it records a failure and returns null, on
// which a caller's key lookup yields null again, so the remaining checks still run.
json row(json const& listing, std::string const& name)
{
    for (auto const& entry : listing)
        if (entry["name"] == name)
            return entry;
    ADD_FAILURE() << "no row " << name << " in " << listing;
    return {};
}

} // namespace

TEST(LocalListing, ListsARealFolderWithEveryKindOfEntry)
{
    Sandbox sandbox;
    sandbox.write_file("b.txt", "twelve bytes");
    sandbox.make_folder("A");
    sandbox.write_file("C.txt", "");
    ASSERT_EQ(::symlink("b.txt", (sandbox / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink("A", (sandbox / "link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (sandbox / "dangling").c_str()), 0);
    sandbox.write_file("old", "");
    // One day before 1970 must list as null, while second 0 below must stay the number 0 and not
    // be taken for a missing time.
    set_modified(sandbox / "old", -86400);
    sandbox.write_file("epoch", "");
    set_modified(sandbox / "epoch", 0);
    set_modified(sandbox / "b.txt", 1700000000);
    // The byte 0xFF never occurs in UTF-8, so the JSON shows U+FFFD (EF BF BD) instead, in the
    // name and the path alike.
    sandbox.write_file("bad-\xff-name", "");

    auto output = run_cmd("list_local", { { "path", sandbox.path() } });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    auto listing = json::parse(output.standard_output);

    std::vector<std::string> names;
    for (auto const& entry : listing)
        names.push_back(entry["name"]);
    EXPECT_EQ(names,
        (std::vector<std::string> { "A", "b.txt", "bad-\xEF\xBF\xBD-name", "C.txt", "dangling", "epoch",
            "link-to-file", "link-to-folder", "old" }))
        << "folders first, then by lower-cased name; a link to a folder sorts with the files";

    // The plain json type sorts its keys, so only ordered_json can show the order in which they
    // were written. Index 1 is b.txt, right after the folder A.
    auto ordered = nlohmann::ordered_json::parse(output.standard_output);
    EXPECT_EQ(ordered[1].dump(),
        R"({"name":"b.txt","path":")" + (sandbox / "b.txt")
            + R"(","kind":"file","size":12,"modified":1700000000})")
        << "keys in record order";
    EXPECT_EQ(row(listing, "A")["kind"], "directory");
    EXPECT_EQ(row(listing, "A")["size"], 0);
    for (auto const* link : { "link-to-file", "link-to-folder", "dangling" }) {
        EXPECT_EQ(row(listing, link)["kind"], "symlink") << link;
        EXPECT_EQ(row(listing, link)["size"], 0) << link;
    }
    EXPECT_TRUE(row(listing, "old")["modified"].is_null()) << "before 1970";
    EXPECT_EQ(row(listing, "epoch")["modified"], 0);
    EXPECT_EQ(row(listing, "bad-\xEF\xBF\xBD-name")["path"], sandbox / "bad-\xEF\xBF\xBD-name");
}

TEST(LocalListing, JoinsPathsWithoutDoublingTheSeparator)
{
    Sandbox sandbox;
    sandbox.write_file("x", "");
    for (auto const& folder : { sandbox.path(), sandbox.path() + "/", sandbox.path() + "//" }) {
        auto listing = list_local_folder(folder);
        ASSERT_TRUE(listing) << listing.error().message();
        // A folder that already ends in a slash gets the name appended as it is, so "//" stays
        // "//x"; otherwise one slash goes between.
        EXPECT_EQ(listing->front().path, folder.back() == '/' ? folder + "x" : folder + "/x");
    }
}

TEST(LocalListing, SortsByFullLowerCaseMappingAndKeepsTiesInOrder)
{
    // Entries as the folder enumeration delivered them.
    std::vector<FileEntry> entries;
    for (auto const* name : { "Zeta", "readme", "ΟΔΟΣ", "alpha", "README", "οδος", "Links", "ἈΣ" })
        entries.push_back({ name, name, FileEntry::Kind::File, 0, std::nullopt });
    // Index 6 is "Links": a symlink takes its place by name among the files.
    entries[6].kind = FileEntry::Kind::Symlink;
    entries.push_back({ "zz-folder", "zz-folder", FileEntry::Kind::Directory, 0, std::nullopt });

    sort_for_display(entries, [](std::string const& name) { return to_lower_full(name); });
    std::vector<std::string> names;
    for (auto const& entry : entries)
        names.push_back(entry.name);
    // ΟΔΟΣ and οδος both lower to "οδος", so they tie and keep their input order, as readme and
    // README do. Mapping letter by letter would give "οδοσ" for the capitals and put οδος first,
    // since ς precedes σ.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "zz-folder", "alpha", "Links", "readme", "README", "Zeta", "ΟΔΟΣ", "οδος", "ἈΣ" }));

    EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "οδος") << "a capital sigma ending a word becomes the final form";
    EXPECT_EQ(to_lower_full("ΣΑ"), "σα");
    EXPECT_EQ(to_lower_full("İ"), "i\xCC\x87") << "full mapping, not the simple one";
}

TEST(LocalListing, ReportsFoldersItCannotOpen)
{
    Sandbox sandbox;
    sandbox.write_file("plain-file", "");
    struct Case
    {
        std::string path;
        std::string message;
    };
    // An empty path is still tried and reported, which leaves nothing between "open" and the
    // colon.
    for (auto const& [path, message] : std::to_array<Case>({
             { "", "Cannot open : No such file or directory (os error 2)" },
             { sandbox / "missing",
                 "Cannot open " + (sandbox / "missing") + ": No such file or directory (os error 2)" },
             { sandbox / "plain-file",
                 "Cannot open " + (sandbox / "plain-file") + ": Not a directory (os error 20)" },
         })) {
        auto output = run_cmd("list_local", { { "path", path } });
        EXPECT_EQ(output.exit_code, 1);
        EXPECT_EQ(output.standard_error, message + "\n");
    }
}

TEST(LocalListing, ReportsAFolderItMayNotRead)
{
    Sandbox sandbox;
    // The sandbox itself is opened to 0755 so that user 65534 can pass through it; the refusal
    // then comes from the mode 0 of "locked".
    sandbox.make_folder("locked");
    ::chmod(sandbox.path().c_str(), 0755);
    ::chmod((sandbox / "locked").c_str(), 0);
    auto locked = sandbox / "locked";
    auto arguments = json({ { "path", locked } }).dump();
    // Root reads every folder: run as an unprivileged user then.
    auto output = ::geteuid() == 0
        ? run_process("/usr/bin/setpriv",
              { "--reuid=65534", "--regid=65534", "--clear-groups", cmd_path(), "list_local", arguments },
              { "HOME=/nonexistent" })
        : run_process(cmd_path(), { "list_local", arguments });
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_EQ(output.standard_error, "Cannot open " + locked + ": Permission denied (os error 13)\n");
}

TEST(LocalListing, EmptyFolderListsAsAnEmptyArray)
{
    Sandbox sandbox;
    auto output = run_cmd("list_local", { { "path", sandbox.path() } });
    ASSERT_EQ(output.exit_code, 0);
    EXPECT_EQ(output.standard_output, "[]\n");
}

TEST(LocalHome, FollowsTheProfileVariableThenHomeThenThePasswordDatabase)
{
    struct Case
    {
        std::vector<std::string> environment;
        std::string expected;
    };
    // An empty variable counts as unset: the second case falls through to HOME and the third to
    // the password database. The answer is printed as a JSON string, hence the quotes, and a
    // trailing slash is kept.
    for (auto const& [environment, expected] : std::to_array<Case>({
             { { "USERPROFILE=/profile", "HOME=/home/x" }, "\"/profile\"\n" },
             { { "USERPROFILE=", "HOME=/home/x/" }, "\"/home/x/\"\n" },
             { { "USERPROFILE=", "HOME=" }, "\"/root\"\n" },
         })) {
        if (expected == "\"/root\"\n" && ::geteuid() != 0)
            continue; // the password database's home of another user is not known here
        auto output = run_cmd("local_home", json::object(), environment);
        EXPECT_EQ(output.exit_code, 0) << output.standard_error;
        EXPECT_EQ(output.standard_output, expected);
    }
}
