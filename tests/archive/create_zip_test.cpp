/*
 * Tests archive creation end to end: a test builds a tree in its own Sandbox, runs the create_zip
 * command on it and reads the archive back with Python, unzip, bsdtar or zipinfo. run_create_zip
 * expects success and hands on the parsed result, while create_zip_failure expects exit code 1 and
 * hands on the error text. Two tests instead call ZipCreation in its working order, begin,
 * add_sources and publish, so that they can change the file system between the steps. Until
 * publish succeeds the archive exists only under a temporary path, and refused runs must leave the
 * tree as it was.
 */
#include "../support/sandbox.h"
#include "zip_writer_check.h"

#include <archive/create_zip.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;

namespace {

// 2^32 - 1 still fits in 32 bits, but ZIP keeps that value as the marker for a size stored in a
// ZIP64 record. A file of exactly this size is therefore the first that a plain ZIP entry cannot
// describe.
constexpr std::uint64_t FIRST_TOO_LARGE_SIZE = 4'294'967'295;

// Every path below `root`, so that a test can show that a failed run left nothing behind.
std::set<std::string> tree_snapshot(std::string const& root)
{
    // A set makes two snapshots comparable whatever order the iterator walks in. Symbolic links
    // are listed but not entered, and only paths are recorded, so a change inside a file has to be
    // checked separately.
    std::set<std::string> paths;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root))
        paths.insert(entry.path().string());
    return paths;
}

std::string canonical(std::string const& path)
{
    // The command prints its destination with links resolved, so the expected path is resolved
    // too. This throws when the path does not exist, so call it only once the archive has been
    // created.
    return std::filesystem::canonical(path).string();
}

// "@" stands for the sandbox's path in the texts of a table.
std::string expand(std::string text, std::string const& root)
{
    // The search resumes behind the inserted root, so an "@" inside the root itself is not
    // expanded again. With the root "/tmp/s", "@/a @/b" first becomes "/tmp/s/a @/b", and the next
    // search starts at index 6.
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size()))
        text.replace(at, 1, root);
    return text;
}

// Compressible and incompressible stretches, longer than one 64 KiB block.
std::string mixed_bytes(std::size_t size)
{
    std::string bytes;
    // The fixed seed gives the same bytes on every run. The unsigned arithmetic wraps modulo 2^32,
    // and the top byte is taken because the low bits of such a generator repeat after short
    // periods.
    std::uint32_t state = 12345;
    while (bytes.size() < size) {
        for (int i = 0; i < 5000; ++i) {
            state = state * 1103515245U + 12345U;
            bytes += static_cast<char>(state >> 24U);
        }
        bytes += std::string(7000, 'z') + "a line of text that repeats\n";
    }
    // Each round adds 5000 + 7000 + 28 = 12'028 bytes, so the loop overshoots. For 300'000 it
    // stops after 25 rounds at 300'700 bytes, and the last 700 are cut off here.
    bytes.resize(size);
    return bytes;
}

// ftruncate sets the length without writing data, so the file takes almost no disk space where
// sparse files are supported. O_EXCL turns an existing file into a failure. The ASSERT macros
// return from this helper only, so the calling test goes on after such a failure.
void make_sparse_file(std::string const& path, std::uint64_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// EXPECT is used because ASSERT cannot leave a function that returns a value. A failed run gives a
// null json instead of parsing output that may not be JSON, and a caller that compares the result
// then fails too.
json run_create_zip(std::vector<std::string> const& sources, std::string const& destination)
{
    auto output = run_cmd("create_zip", { { "sources", sources }, { "destination", destination } });
    EXPECT_EQ(output.exit_code, 0) << output.standard_error;
    return output.exit_code == 0 ? json::parse(output.standard_output) : json();
}

// The returned text keeps the final newline that the command prints, so callers add one to the
// message they expect.
std::string create_zip_failure(std::vector<std::string> const& sources, std::string const& destination)
{
    auto output = run_cmd("create_zip", { { "sources", sources }, { "destination", destination } });
    EXPECT_EQ(output.exit_code, 1) << output.standard_output;
    return output.standard_error;
}

} // namespace

// The sources keep the order in which they were given, and a folder's entry comes before its
// contents. Inside a folder the children are ordered by the bytes of their names: B, X and Z come
// before "_" (0x5F), which comes before the small letters, and the accented name, which starts
// with 0xC3, comes last. A sort that follows a language's rules would give another order.
TEST(CreateZip, StoresTwoSourcesDepthFirstInOrdinalOrderReadableByIndependentTools)
{
    Sandbox sandbox;
    auto const big = mixed_bytes(300'000);
    std::vector<std::pair<std::string, std::string>> const files {
        { "report.pdf", "report" },
        { "photos/B.jpg", "B" },
        { "photos/X.txt", "upper" },
        { "photos/Z/z.txt", "zz" },
        { "photos/_x", "underscore" },
        { "photos/a.jpg", "a" },
        { "photos/sub/big", big },
        { "photos/sub/empty.txt", "" },
        { "photos/x.txt", "lower" },
        { "photos/\xC3\xA9.txt", "accent" },
    };
    for (auto const& [name, contents] : files)
        sandbox.write_file("data/" + name, contents);
    // A folder without files can show up only through its own entry, so this one proves that
    // folders are stored for themselves.
    sandbox.make_folder("data/photos/empty");

    auto result
        = run_create_zip({ sandbox / "data/report.pdf", sandbox / "data/photos" }, sandbox / "out/new/a.zip");

    auto archive = sandbox / "out/new/a.zip";
    std::uint64_t bytes = 0;
    for (auto const& [name, contents] : files)
        bytes += contents.size();
    // The 14 entries are the 10 files plus photos/, Z/, empty/ and sub/. The byte count is the sum
    // of the uncompressed contents, 300'036 here.
    EXPECT_EQ(
        result, (json { { "destination", canonical(archive) }, { "entries", 14 }, { "bytes", bytes } }));
    std::vector<std::string> const expected_names { "report.pdf", "photos/", "photos/B.jpg", "photos/X.txt",
        "photos/Z/", "photos/Z/z.txt", "photos/_x", "photos/a.jpg", "photos/empty/", "photos/sub/",
        "photos/sub/big", "photos/sub/empty.txt", "photos/x.txt", "photos/\xC3\xA9.txt" };

    auto entries = read_with_python(archive);
    EXPECT_EQ(entry_names(entries), expected_names);
    for (auto const& entry : entries) {
        std::string name = entry["name"];
        // One fixed stamp, the earliest that the DOS date field of a ZIP entry can hold, keeps the
        // files' own times out of the archive.
        EXPECT_EQ(entry["dateTime"], json::parse("[1980, 1, 1, 0, 0, 0]")) << name;
        EXPECT_TRUE(entry["crcMatches"].get<bool>()) << name;
        EXPECT_FALSE(entry["encrypted"].get<bool>()) << name;
        if (name.ends_with('/')) {
            EXPECT_EQ(entry["size"], 0) << name;
            continue;
        }
        // Method 8 is deflate, and it is expected for the empty file too.
        EXPECT_EQ(entry["method"], 8) << name;
        auto source = name == "report.pdf" ? "data/report.pdf" : "data/" + name;
        EXPECT_EQ(entry["content"], to_hex(sandbox.read_file(source))) << name;
    }

    expect_unzip_test_passes(archive);
    EXPECT_EQ(bsdtar_names(archive), expected_names);
    auto listing = run_process("/usr/bin/bsdtar", { "-tvf", archive });
    for (auto const& line : output_lines(listing.standard_output))
        EXPECT_NE(line.find(" Jan  1  1980 "), std::string::npos) << line;

    auto info = run_process("/usr/bin/zipinfo", { archive });
    ASSERT_EQ(info.exit_code, 0) << info.standard_error;
    std::size_t entry_lines = 0;
    for (auto const& line : output_lines(info.standard_output)) {
        // zipinfo also prints a heading and a summary. Entry lines start with the mode text, "-"
        // for a file or "d" for a folder.
        if (!line.starts_with('-') && !line.starts_with('d'))
            continue;
        ++entry_lines;
        EXPECT_NE(line.find(" 80-Jan-01 00:00 "), std::string::npos) << line;
    }
    // Without this count the loop would pass even if it had matched no line at all.
    EXPECT_EQ(entry_lines, expected_names.size()) << info.standard_output;
}

TEST(CreateZip, TwoRunsOverTheSameTreeGiveIdenticalBytesWhateverTheFileTimes)
{
    Sandbox sandbox;
    sandbox.write_file("tree/one.txt", mixed_bytes(100'000));
    sandbox.write_file("tree/folder/two.txt", "two");
    sandbox.make_folder("tree/empty");

    run_create_zip({ sandbox / "tree" }, sandbox / "first.zip");
    // The first element is the access time and the second the modification time. The first run saw
    // the times of creation, so a file time that found its way into the archive would make the two
    // results differ.
    timespec times[2] = { { 1'700'000'000, 0 }, { 1'700'000'000, 0 } };
    for (auto const* name : { "tree/one.txt", "tree/folder/two.txt", "tree/empty", "tree" })
        ASSERT_EQ(::utimensat(AT_FDCWD, (sandbox / name).c_str(), times, 0), 0);
    run_create_zip({ sandbox / "tree" }, sandbox / "second.zip");

    auto first = sandbox.read_file("first.zip");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, sandbox.read_file("second.zip"));
}

TEST(CreateZip, NamesEachSourceByWhereItLeads)
{
    struct Case
    {
        char const* source;
        std::vector<std::string> names;
    };
    // The last piece of the path as written is no use as a name for "/." or "inner/..", so the
    // entries are named after the folder to which the path leads.
    for (auto const& [source, names] : std::to_array<Case>({
             { "data/photos", { "photos/", "photos/p.jpg" } },
             { "data/photos/", { "photos/", "photos/p.jpg" } },
             { "data/photos/.", { "photos/", "photos/p.jpg" } },
             { "data/photos/inner/..", { "photos/", "photos/inner/", "photos/p.jpg" } },
             { "data/photos/p.jpg", { "p.jpg" } },
         })) {
        Sandbox sandbox;
        sandbox.write_file("data/photos/p.jpg", "p");
        // The ".." can only be resolved through a folder that exists. That folder then belongs to
        // photos and appears among its entries.
        if (std::string(source).find("inner") != std::string::npos)
            sandbox.make_folder("data/photos/inner");
        run_create_zip({ sandbox / source }, sandbox / "out.zip");
        EXPECT_EQ(entry_names(read_with_python(sandbox / "out.zip")), names) << source;
    }
}

TEST(CreateZip, NamesThatDifferOnlyInCaseAreBothStored)
{
    Sandbox sandbox;
    sandbox.write_file("a/x.txt", "lower");
    sandbox.write_file("b/X.txt", "upper");
    // The order of the arguments is kept, although "X.txt" sorts first by bytes. create_zip
    // compares names exactly, whereas finish_report treats two names that differ only in case as
    // one output name.
    auto result = run_create_zip({ sandbox / "a/x.txt", sandbox / "b/X.txt" }, sandbox / "out.zip");
    EXPECT_EQ(result["entries"], 2);
    EXPECT_EQ(
        entry_names(read_with_python(sandbox / "out.zip")), (std::vector<std::string> { "x.txt", "X.txt" }));
}

TEST(CreateZip, BareDestinationNameIsCreatedInTheCurrentFolder)
{
    Sandbox sandbox;
    sandbox.write_file("work/notes.txt", "notes");
    auto arguments = json { { "sources", { "notes.txt" } }, { "destination", "bare.zip" } }.dump();
    // The word "sh" fills $0, so the folder, the program and the JSON become $1, $2 and $3 and
    // need no escaping inside the script. exec puts the command in the shell's place, so its exit
    // code is the one seen here.
    auto output = run_process("/bin/sh",
        { "-c", R"(cd "$1" && exec "$2" create_zip "$3")", "sh", sandbox / "work", cmd_path(), arguments });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    EXPECT_EQ(json::parse(output.standard_output)["destination"], canonical(sandbox / "work/bare.zip"));
    EXPECT_EQ(
        entry_names(read_with_python(sandbox / "work/bare.zip")), std::vector<std::string> { "notes.txt" });
}

TEST(CreateZip, RefusalsLeaveTheFileSystemAsItWas)
{
    struct Case
    {
        char const* label;
        std::vector<std::string> sources; // "@" is the sandbox
        char const* destination;
        char const* message;
    };
    // A file and a folder of one name clash in either order, although the folder's entry would end
    // in "/", and a source given twice is refused rather than merged. The message about the
    // destination repeats "@/tree/" with its slash as given, while the one about a link drops the
    // slash.
    for (auto const& [label, sources, destination, message] : std::to_array<Case>({
             { "no sources", {}, "@/out.zip", "choose at least one file or folder" },
             { "a file at the destination", { "@/a/x.txt" }, "@/existing.zip", "destination already exists" },
             { "a folder at the destination", { "@/a/x.txt" }, "@/a", "destination already exists" },
             { "the destination is the source", { "@/a/x.txt" }, "@/a/x.txt", "destination already exists" },
             { "an empty destination", { "@/a/x.txt" }, "", "choose a destination ZIP file" },
             { "a destination without a name", { "@/a/x.txt" }, "@/nowhere/..",
                 "choose a destination ZIP file" },
             { "a missing source", { "@/a/x.txt", "@/missing" }, "@/out.zip",
                 "could not read source @/missing: No such file or directory (os error 2)" },
             { "the destination inside a source", { "@/a/x.txt", "@/tree/" }, "@/tree/one/out.zip",
                 "destination cannot be inside selected source @/tree/" },
             { "the destination directly in a source", { "@/tree" }, "@/tree/out.zip",
                 "destination cannot be inside selected source @/tree" },
             { "one file from two folders", { "@/a/x.txt", "@/b/x.txt" }, "@/out.zip",
                 "duplicate archive path refused: x.txt" },
             { "one source twice", { "@/a/x.txt", "@/a/x.txt" }, "@/out.zip",
                 "duplicate archive path refused: x.txt" },
             { "a file, then a folder of the same name", { "@/a/thing", "@/b/thing" }, "@/out.zip",
                 "duplicate archive path refused: thing" },
             { "a folder, then a file of the same name", { "@/b/thing", "@/a/thing" }, "@/out.zip",
                 "duplicate archive path refused: thing" },
             { "a link deep inside a folder", { "@/a", "@/tree" }, "@/out.zip",
                 "refusing to archive symbolic link @/tree/one/two/link" },
             { "a link as the source", { "@/file-link" }, "@/out.zip",
                 "refusing to archive symbolic link @/file-link" },
             { "a link to a folder written with a slash", { "@/folder-link/" }, "@/out.zip",
                 "refusing to archive symbolic link @/folder-link" },
             { "a FIFO", { "@/special" }, "@/out.zip", "refusing to archive special file @/special/pipe" },
             { "a file too large without ZIP64", { "@/a/x.txt", "@/large/huge.bin" }, "@/out.zip",
                 "Large file option has not been set" },
             // Folders made for the destination go again when the run is refused.
             { "a missing source, into new folders", { "@/a/x.txt", "@/missing" }, "@/new/deeper/out.zip",
                 "could not read source @/missing: No such file or directory (os error 2)" },
             { "the destination in a new folder inside a source", { "@/tree" }, "@/tree/new/out.zip",
                 "destination cannot be inside selected source @/tree" },
             { "the destination below a new folder's parent piece", { "@/tree" }, "@/new/../tree/out.zip",
                 "destination cannot be inside selected source @/tree" },
             { "a link deep inside a folder, into new folders", { "@/tree" }, "@/new/deeper/out.zip",
                 "refusing to archive symbolic link @/tree/one/two/link" },
         })) {
        Sandbox sandbox;
        auto const& root = sandbox.path();
        sandbox.write_file("a/x.txt", "x");
        sandbox.write_file("a/thing", "a file");
        sandbox.write_file("b/x.txt", "another x");
        sandbox.write_file("b/thing/inside.txt", "in a folder");
        sandbox.write_file("existing.zip", "not a zip");
        sandbox.write_file("tree/one/two/real.txt", "real");
        // The links lead to things that exist, so they are refused for being links and not for
        // being broken.
        ASSERT_EQ(::symlink("real.txt", (sandbox / "tree/one/two/link").c_str()), 0);
        ASSERT_EQ(::symlink("a/x.txt", (sandbox / "file-link").c_str()), 0);
        ASSERT_EQ(::symlink("b", (sandbox / "folder-link").c_str()), 0);
        sandbox.make_folder("special");
        // Opening a FIFO for reading normally waits for a writer, so a run that opened it before
        // looking at its type would hang.
        ASSERT_EQ(::mkfifo((sandbox / "special/pipe").c_str(), 0600), 0);
        sandbox.make_folder("large");
        make_sparse_file(sandbox / "large/huge.bin", FIRST_TOO_LARGE_SIZE);

        std::vector<std::string> expanded_sources;
        expanded_sources.reserve(sources.size());
        for (auto const& source : sources)
            expanded_sources.push_back(expand(source, root));
        // Taken once the whole tree is in place, so that a difference can only come from the
        // command.
        auto before = tree_snapshot(root);
        EXPECT_EQ(
            create_zip_failure(expanded_sources, expand(destination, root)), expand(message, root) + "\n")
            << label;
        EXPECT_EQ(tree_snapshot(root), before) << label << ": no archive and no temporary file remain";
        // The snapshot holds only names, so this is what would catch a file overwritten in place.
        EXPECT_EQ(sandbox.read_file("existing.zip"), "not a zip") << label;
    }
}

TEST(CreateZip, DestinationThatAppearsBeforePublishingIsNotReplaced)
{
    enum class Appearing
    {
        File,
        DanglingLink,
    };
    // begin accepts the destination while the name is still free, and the file or link appears
    // after that. publish must therefore refuse an occupied name by itself. The dangling link
    // matters because a check that follows links would report the name as free.
    for (auto appearing : { Appearing::File, Appearing::DanglingLink }) {
        Sandbox sandbox;
        sandbox.write_file("tree/a.txt", "a");
        auto destination = sandbox / "out.zip";

        auto creation = ZipCreation::begin({ sandbox / "tree" }, destination);
        ASSERT_TRUE(creation) << creation.error().message();
        ASSERT_TRUE(creation->add_sources());
        if (appearing == Appearing::File)
            sandbox.write_file("out.zip", "someone else's file");
        else
            ASSERT_EQ(::symlink("nowhere", destination.c_str()), 0);
        // Read now, because the object that knows this path is destroyed below.
        auto temporary = creation->temporary_path();
        ASSERT_TRUE(std::filesystem::exists(temporary));

        auto published = creation->publish();
        ASSERT_FALSE(published);
        EXPECT_EQ(published.error().message(), "File exists (os error 17)");
        // Assigning an error destroys the ZipCreation held until now, and that is what removes the
        // temporary file.
        creation = std::unexpected(Error("dropped"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
        if (appearing == Appearing::File)
            EXPECT_EQ(sandbox.read_file("out.zip"), "someone else's file");
        else
            EXPECT_EQ(std::filesystem::read_symlink(destination), "nowhere");
    }
}

TEST(CreateZip, ArgumentsAreBoundBeforeAnyWork)
{
    Sandbox sandbox;
    // The source is a string where a list is required, and the file does not exist either. The
    // message is about the argument, so types are checked before the source is looked for.
    auto output
        = run_cmd("create_zip", { { "sources", sandbox / "a.txt" }, { "destination", sandbox / "out.zip" } });
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_TRUE(output.standard_error.starts_with("Invalid argument \"sources\" for command \"create_zip\""))
        << output.standard_error;
    // An empty list of sources is refused as well, but the absent destination is reported first.
    output = run_cmd("create_zip", { { "sources", json::array() } });
    EXPECT_TRUE(
        output.standard_error.starts_with("Missing argument \"destination\" for command \"create_zip\""))
        << output.standard_error;
}

TEST(CreateZip, PublishesTheArchiveWithTheModeOfAnyNewFile)
{
    // The expected mode is 0666 without the umask bits, for example 0666 & ~027 = 0640. The umask
    // belongs to a process, so it is set in a child shell: the command inherits it through exec,
    // and the test's own stays as it was.
    for (auto const& [umask_text, mode] : std::to_array<std::pair<char const*, unsigned>>({
             { "022", 0644 },
             { "027", 0640 },
             { "077", 0600 },
         })) {
        Sandbox sandbox;
        sandbox.write_file("a.txt", "a");
        auto arguments
            = json { { "sources", { sandbox / "a.txt" } }, { "destination", sandbox / "out.zip" } }.dump();
        auto output = run_process("/bin/sh",
            { "-c", R"(umask "$1" && exec "$2" create_zip "$3")", "sh", umask_text, cmd_path(), arguments });
        ASSERT_EQ(output.exit_code, 0) << output.standard_error;
        struct stat info {};
        ASSERT_EQ(::stat((sandbox / "out.zip").c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky
        // bits.
        EXPECT_EQ(info.st_mode & 07777, mode) << "umask " << umask_text;
    }
}

TEST(CreateZip, StoresBackslashesAsSeparatorsAndRefusesNamesTheyWouldMakeUnsafe)
{
    Sandbox sandbox;
    // On Linux a backslash is an ordinary character, so this creates one file. In the archive its
    // name becomes plain/a/b.txt, with no entry for a folder plain/a/.
    sandbox.write_file("plain/a\\b.txt", "backslash");
    sandbox.write_file("plain/c.txt", "c");
    run_create_zip({ sandbox / "plain" }, sandbox / "plain.zip");
    EXPECT_EQ(entry_names(read_with_python(sandbox / "plain.zip")),
        (std::vector<std::string> { "plain/", "plain/a/b.txt", "plain/c.txt" }));

    struct Case
    {
        char const* file;
        char const* message; // "@" is the sandbox
    };
    // A name is judged as it reads once backslashes have become slashes. The first then equals the
    // real x/y, the second climbs out of the folder, the third has a "." piece, the fourth ends
    // like a folder and the fifth has an empty piece. The refusal of an unsafe name quotes it as
    // it is on disk.
    for (auto const& [file, message] : std::to_array<Case>({
             { "x\\y", "duplicate archive path refused: dir/x/y" },
             { "..\\..\\evil", "refusing to archive unsafe name @/dir/..\\..\\evil" },
             { ".\\hidden", "refusing to archive unsafe name @/dir/.\\hidden" },
             { "trailing\\", "refusing to archive unsafe name @/dir/trailing\\" },
             { "double\\\\slash", "refusing to archive unsafe name @/dir/double\\\\slash" },
         })) {
        Sandbox refused;
        refused.write_file("dir/x/y", "a real folder's file");
        refused.write_file(std::string("dir/") + file, "b");
        auto before = tree_snapshot(refused.path());
        EXPECT_EQ(create_zip_failure({ refused / "dir" }, refused / "out.zip"),
            expand(message, refused.path()) + "\n")
            << file;
        EXPECT_EQ(tree_snapshot(refused.path()), before) << file;
    }
}

TEST(CreateZip, AFolderSwappedForALinkDuringTheWalkIsNeverFollowed)
{
    Sandbox sandbox;
    sandbox.write_file("tree/sub/1.txt", "one");
    sandbox.write_file("tree/sub/2.txt", "two");
    sandbox.write_file("private/2.txt", "secret");
    ::chmod((sandbox / "private").c_str(), 0700);

    auto creation = ZipCreation::begin({ sandbox / "tree" }, sandbox / "out.zip");
    ASSERT_TRUE(creation) << creation.error().message();
    // Once the first file of "sub" is in, "sub" is moved away and a link to the private folder takes
    // its name, while the walk is inside it.
    creation->set_entry_hook([&](std::string const& name) {
        // The hook is called for other entries too, so the name picks the one moment at which the
        // walk is inside "sub" with a file still to come.
        if (name != "tree/sub/1.txt")
            return;
        // An open folder handle stays with its folder when that is renamed. A walk that opens
        // files relative to the handle still reads the moved folder, whereas one that builds full
        // paths would go through the link.
        std::filesystem::rename(sandbox / "tree/sub", sandbox / "moved");
        std::filesystem::create_directory_symlink(sandbox / "private", sandbox / "tree/sub");
    });
    ASSERT_TRUE(creation->add_sources());
    ASSERT_TRUE(creation->publish());

    auto entries = read_with_python(sandbox / "out.zip");
    EXPECT_EQ(entry_names(entries),
        (std::vector<std::string> { "tree/", "tree/sub/", "tree/sub/1.txt", "tree/sub/2.txt" }));
    // Both folders hold a 2.txt, so the entry's name proves nothing and only its content tells
    // which one was read.
    EXPECT_EQ(entries[3]["content"], to_hex("two")) << "the folder that was opened, not the link's target";
}
