/*
 * Extracts archives and checks what ends up on disk, partly through the command, for its exit
 * codes and messages, and partly through the library functions. Archives come from zip, tar and
 * Python, or from byte builders where a record has to contradict its data. The usual order is to
 * inspect first, then hand the digest and the chosen entry indices back to the extraction, which
 * refuses a selection that comes without a digest. Files are first written to a staging folder
 * beside the destination, so a refused run must leave the tree as it was, and a killed one leaves
 * that folder but no destination.
 */
#include "archive_bytes.h"
#include "archive_test_helpers.h"

#include <archive/create_zip.h>
#include <archive/extract_archive.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace vellart;
using namespace vellart::testing;
using nlohmann::json;

namespace {

// Every path below `root`, relative, sorted; folders end in "/".
std::vector<std::string> tree_of(std::string const& root)
{
    std::vector<std::string> paths;
    for (auto const& item : std::filesystem::recursive_directory_iterator(root)) {
        auto relative = std::filesystem::relative(item.path(), root).string();
        paths.push_back(item.is_directory() ? relative + "/" : relative);
    }
    // Directory iteration has no fixed order, so the list is sorted to be comparable. The order is
    // by byte: "-" comes before "/", which puts "a-b" ahead of "a/", and capitals come before
    // small letters.
    std::ranges::sort(paths);
    return paths;
}

// Gets the digest from the inspect command, as a caller of the program would. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::string digest_of(Sandbox const& sandbox, std::string const& archive)
{
    auto output = run_cmd("inspect_archive", { { "path", sandbox / archive } });
    EXPECT_EQ(output.exit_code, 0) << output.standard_error;
    return json::parse(output.standard_output)["sha256"];
}

// Gives five entries, since `zip -r` also records the folders "docs/" and "docs/deep/", and 5000 +
// 4 + 3 = 5007 bytes of data. A failed ASSERT here leaves only this helper, not the test that
// called it.
void make_zip_with_tool(Sandbox const& sandbox)
{
    sandbox.write_file("src/docs/readme.txt", std::string(5000, 'r'));
    sandbox.write_file("src/docs/deep/more.txt", "more");
    sandbox.write_file("src/top.bin", "top");
    // With `sh -c`, the first argument after the script becomes $0, so the sandbox path reaches
    // the shell without being pasted into the script.
    auto output = run_process(
        "/bin/sh", { "-c", "cd \"$0\"/src && zip -qr ../tool.zip docs top.bin", sandbox.path() });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
}

// `size` bytes of one kind: all zeros, lines of text, or pseudo-random bytes deflate cannot shrink.
std::string filled(std::string const& kind, std::size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    if (kind == "zeros") {
        bytes.assign(size, '\0');
    } else if (kind == "text") {
        // Whole lines are added until the size is reached or passed; the resize at the end cuts
        // off the surplus.
        for (std::size_t line = 0; bytes.size() < size; ++line)
            bytes += "line " + std::to_string(line) + " of a text that compresses well\n";
    } else {
        // A xorshift generator with a fixed start, so each run tests the same bytes. The start
        // must not be zero, because the shifts and XORs would then give zero for ever.
        std::uint32_t state = 2'463'534'242U;
        while (bytes.size() < size) {
            state ^= state << 13U;
            state ^= state >> 17U;
            state ^= state << 5U;
            bytes += static_cast<char>(state & 0xFFU);
        }
    }
    bytes.resize(size);
    return bytes;
}

// A regular file kept uncompressed: method 0, and host system 3 (Unix), for which the upper 16
// bits of the attributes hold the file mode, here 0100644.
ZipMember stored(std::string name, std::string data)
{
    return { std::move(name), std::move(data), 0, 0, 3, 0100644U << 16 };
}

} // namespace

TEST(Extraction, ExtractsEveryEntryOfAToolMadeArchiveThroughTheCommand)
{
    Sandbox sandbox;
    make_zip_with_tool(sandbox);
    auto output = run_cmd(
        "extract_archive", { { "path", sandbox / "tool.zip" }, { "destination", sandbox / "out" } });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    // The output is compared as text, so key order and the final newline are part of what is
    // promised. The count of 5 includes the two folder entries.
    EXPECT_EQ(output.standard_output,
        nlohmann::ordered_json({ { "destination", sandbox / "out" }, { "entries", 5 }, { "bytes", 5007 } })
                .dump()
            + "\n");
    EXPECT_EQ(tree_of(sandbox / "out"),
        (std::vector<std::string> {
            "docs/", "docs/deep/", "docs/deep/more.txt", "docs/readme.txt", "top.bin" }));
    EXPECT_EQ(sandbox.read_file("out/docs/readme.txt"), std::string(5000, 'r'));
    EXPECT_EQ(sandbox.read_file("out/docs/deep/more.txt"), "more");
    // Lists the level beside the destination, because that is where the staging folder lives while
    // an extraction runs.
    std::vector<std::string> top;
    for (auto const& item : std::filesystem::directory_iterator(sandbox.path()))
        top.push_back(item.path().filename().string());
    std::ranges::sort(top);
    EXPECT_EQ(top, (std::vector<std::string> { "out", "src", "tool.zip" }))
        << "no staging folder is left behind";
}

TEST(Extraction, ExtractsTarGzFromGnuTarWithASelection)
{
    Sandbox sandbox;
    sandbox.write_file("src/a/one.txt", "one");
    sandbox.write_file("src/a/two.txt", "two");
    sandbox.write_file("src/b.txt", "bee");
    auto made
        = run_process("/usr/bin/tar", { "-C", sandbox / "src", "-czf", sandbox / "t.tar.gz", "a", "b.txt" });
    ASSERT_EQ(made.exit_code, 0) << made.standard_error;
    auto report = inspect_archive_path(sandbox / "t.tar.gz");
    ASSERT_TRUE(report) << report.error().message();
    // The indices are looked up by name, since tar stores the files of a folder in whatever order
    // the file system lists them.
    std::vector<std::uint64_t> selection;
    for (std::uint64_t i = 0; i < report->entries.size(); ++i)
        if (report->entries[i].name == "a/two.txt" || report->entries[i].name == "b.txt")
            selection.insert(selection.end(), { i, i }); // repeated: extracted and counted once

    // The digest ties the indices to the archive they were read from; without it a selection is
    // refused.
    auto output = run_cmd("extract_archive",
        { { "path", sandbox / "t.tar.gz" }, { "destination", sandbox / "out" },
            { "selectedIndices", selection }, { "reviewedSha256", report->sha256 } });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    // Each index was passed twice, yet the count is 2 and the bytes are 6 ("two" and "bee"). The
    // folder "a/" that had to be made for the first file is not counted.
    EXPECT_EQ(json::parse(output.standard_output)["entries"], 2);
    EXPECT_EQ(json::parse(output.standard_output)["bytes"], 6);
    EXPECT_EQ(tree_of(sandbox / "out"), (std::vector<std::string> { "a/", "a/two.txt", "b.txt" }))
        << "the folder of a selected file is created without its own entry";
}

// The readers decode in 64 KiB blocks: sizes just around each multiple of a block are where a decoder
// that still holds output when its input is used up shows it.
TEST(Extraction, DeflatedEntriesOfEverySizeAroundTheBlockSizeComeBackByteExact)
{
    // The largest size below is 16 blocks plus 300 bytes, which equals LARGEST, so substr never
    // returns less than was asked for.
    constexpr std::size_t BLOCK = 65'536;
    constexpr std::size_t LARGEST = 16 * BLOCK + 300;
    // Zeros turn a little input into a lot of output, random bytes need about as much input as
    // they give, and text lies in between, so input and output run out at different moments.
    for (auto const* kind : { "zeros", "text", "random" }) {
        Sandbox sandbox;
        auto const content = filled(kind, LARGEST); // each file is the start of it
        std::vector<std::size_t> sizes;
        // Gives 64 sizes, for k = 1 these are 65,535, 65,536, 65,537 and 65,836. The -1 becomes a
        // huge unsigned number in the cast, and the addition wraps back to one below the multiple.
        for (std::size_t k = 1; k <= 16; ++k)
            for (int r : { -1, 0, 1, 300 })
                sizes.push_back(k * BLOCK + static_cast<std::size_t>(r));
        for (auto size : sizes)
            sandbox.write_file("in/" + std::to_string(size), content.substr(0, size));
        // The ZIP comes from this project's own writer and the TAR.GZ from the system's tar, so
        // the ZIP half also checks that writer and reader agree.
        auto made = create_zip_archive({ sandbox / "in" }, sandbox / "a.zip");
        ASSERT_TRUE(made) << made.error().message();
        auto tarred
            = run_process("/usr/bin/tar", { "-C", sandbox.path(), "-czf", sandbox / "a.tar.gz", "in" });
        ASSERT_EQ(tarred.exit_code, 0) << tarred.standard_error;
        // Without a selection or a digest, the whole archive is extracted with no prior
        // inspection.
        for (std::string const archive : { "a.zip", "a.tar.gz" }) {
            auto extracted = extract_reviewed(
                sandbox / archive, sandbox / ("out-" + archive), std::nullopt, std::nullopt);
            ASSERT_TRUE(extracted) << kind << " " << archive << ": " << extracted.error().message();
            for (auto size : sizes) {
                auto data = sandbox.read_file("out-" + archive + "/in/" + std::to_string(size));
                // EXPECT_TRUE on the comparison keeps a failure down to the label; EXPECT_EQ would
                // print up to a megabyte of data from each side.
                EXPECT_TRUE(data == content.substr(0, size))
                    << kind << " " << archive << " " << size << " bytes";
            }
        }
    }
}

// A libarchive test file of one highly compressed entry: Python's zipfile, `unzip -t` and bsdtar all
// read its 262,304 bytes.
TEST(Extraction, ExtractsAHighlyCompressedEntryOtherReadersAccept)
{
    Sandbox sandbox;
    auto archive = source_dir() + "/../shared/corpus/libarchive/test_read_format_zip_high_compression.zip";
    auto extracted = extract_reviewed(archive, sandbox / "out", std::nullopt, std::nullopt);
    ASSERT_TRUE(extracted) << extracted.error().message();
    EXPECT_EQ(extracted->bytes, 262'304U);
    // Python serves as an independent reader: it prints the name and SHA-256 of each entry as it
    // decodes it.
    auto python = run_process("/usr/bin/python3",
        { "-c",
            "import hashlib, sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "for i in z.infolist(): print(i.filename, hashlib.sha256(z.read(i)).hexdigest())\n",
            archive });
    ASSERT_EQ(python.exit_code, 0) << python.standard_error;
    // Brings the extracted files into the shape Python printed: sed strips the leading "./" and
    // awk swaps the columns, because sha256sum puts the sum before the name.
    auto sums = run_process("/bin/sh",
        { "-c", "cd \"$0\" && find . -type f | sed 's|^./||' | sort | xargs sha256sum | awk '{print $2, $1}'",
            sandbox / "out" });
    EXPECT_EQ(sums.standard_output, python.standard_output);
}

TEST(Extraction, ReadsEveryGzipMemberAndRefusesALocalHeaderNamedDifferently)
{
    Sandbox sandbox;
    auto file_entry = [](std::string const& name, std::string const& data) {
        return tar_header(name, '0', data.size()) + tar_data(data);
    };
    // The first gzip member holds only the first entry, and the end-of-archive marker stands in
    // the second. A reader that stops after one member would see "a.txt" and nothing more.
    sandbox.write_file(
        "two.tgz", gzip(file_entry("a.txt", "one")) + gzip(file_entry("b.txt", "two") + tar_end()));
    auto extracted = extract_reviewed(sandbox / "two.tgz", sandbox / "out", std::nullopt, std::nullopt);
    ASSERT_TRUE(extracted) << extracted.error().message();
    EXPECT_EQ(extracted->entries, 2U);
    EXPECT_EQ(sandbox.read_file("out/b.txt"), "two") << "the second member is part of the stream";

    // The directory says "shown.txt" but the header in front of the data says "other.txt". What
    // was reviewed and what is stored would then differ, so the extraction must fail before the
    // destination appears.
    auto renamed = stored("shown.txt", "data");
    renamed.local_name = "other.txt";
    sandbox.write_file("renamed.zip", build_zip({ renamed }));
    auto refused = extract_reviewed(sandbox / "renamed.zip", sandbox / "out2", std::nullopt, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
        "invalid Zip archive: file name in directory and header differ for entry 0");
    EXPECT_FALSE(std::filesystem::exists(sandbox / "out2"));
}

// An MS-DOS record with the directory attribute but no trailing slash is a file; with an entry inside
// it, both cannot be written. The file is blocked, so that the entries inside it can still be taken.
TEST(Extraction, AFileThatIsTheFolderOfOtherEntriesIsBlockedAndTheRestExtracts)
{
    Sandbox sandbox;
    // Host system 0 (MS-DOS) with attribute bit 0x10, which marks a directory, and a name without
    // the slash.
    auto dos_folder = ZipMember { "d", "", 0, 0, 0, 0x10 };
    sandbox.write_file("dos.zip", build_zip({ dos_folder, stored("d/x.txt", "x"), stored("D2/", "") }));
    // "a" is a file and also the folder above "a/b/c.txt". "a-b" sorts between those two, so
    // comparing only neighbours in a sorted list would miss the clash. "e/" is a true folder entry
    // and stays unmarked although it has a file inside.
    sandbox.write_file("t.tar",
        tar_header("a", '0', 0) + tar_header("a/b/c.txt", '0', 1) + tar_data("c") + tar_header("a-b", '0', 0)
            + tar_header("e/", '5', 0) + tar_header("e/f", '0', 0) + tar_end());
    struct Case
    {
        char const* archive;
        char const* review;
        std::vector<std::uint64_t> safe;
        std::vector<std::string> tree;
    };
    // The safe indices leave out entry 0, the blocked file. Its name still appears in the tree,
    // now as a folder made for the entries inside it.
    for (auto const& [archive, review, safe, tree] : std::to_array<Case>({
             { "dos.zip", "d|file|0|file-is-folder\nd/x.txt|file|1|\nD2/|directory|0|\n", { 1, 2 },
                 { "D2/", "d/", "d/x.txt" } },
             { "t.tar",
                 "a|file|0|file-is-folder\na/b/c.txt|file|1|\na-b|file|0|\ne/|directory|0|\ne/f|file|0|\n",
                 { 1, 2, 3, 4 }, { "a-b", "a/", "a/b/", "a/b/c.txt", "e/", "e/f" } },
         })) {
        auto report = inspect_archive_path(sandbox / archive);
        EXPECT_EQ(summary(report), review) << archive;
        // Has to come before report->entries is used: the comparison above would only record a
        // failed inspection and go on.
        ASSERT_TRUE(report) << archive;
        EXPECT_EQ(message_of(report->entries[0], "file-is-folder"),
            "A file with this name is the folder of other entries");
        auto out = sandbox / (std::string("out-") + archive);
        auto extracted = extract_reviewed(sandbox / archive, out, safe, report->sha256);
        ASSERT_TRUE(extracted) << archive << ": " << extracted.error().message();
        EXPECT_EQ(tree_of(out), tree) << archive;
    }
}

// Where a pax "size" record and the header disagree, the record is the entry's size, as GNU tar,
// bsdtar and Python's tarfile read it.
TEST(Extraction, WritesTheSizeAPaxRecordGives)
{
    Sandbox sandbox;
    // The header claims 0 bytes and the pax record 5. Going by the header, a reader would take the
    // block holding "bytes" for the next header, so "after.txt" coming out right shows that the
    // reader also moved on by the recorded size.
    sandbox.write_file("p.tar",
        pax_header(pax_record("size", "5")) + tar_header("five.txt", '0', 0) + tar_data("bytes")
            + tar_header("after.txt", '0', 1) + tar_data("a") + tar_end());
    auto extracted = extract_reviewed(sandbox / "p.tar", sandbox / "out", std::nullopt, std::nullopt);
    ASSERT_TRUE(extracted) << extracted.error().message();
    EXPECT_EQ(sandbox.read_file("out/five.txt"), "bytes");
    EXPECT_EQ(sandbox.read_file("out/after.txt"), "a");
    // Runs GNU tar on the same archive, to show that the hand-made sample means what the test
    // takes it to mean.
    sandbox.make_folder("gnu");
    auto gnu = run_process("/usr/bin/tar", { "-C", sandbox / "gnu", "-xf", sandbox / "p.tar" });
    ASSERT_EQ(gnu.exit_code, 0) << gnu.standard_error;
    EXPECT_EQ(sandbox.read_file("gnu/five.txt"), "bytes");
}

TEST(Extraction, APublishedDestinationIsASuccessEvenWhenItsFolderCannotBeFlushed)
{
    Sandbox sandbox;
    ::chmod(sandbox.path().c_str(), 0755);
    // The sandbox and the archive are opened up for other users because the extraction may run
    // under user 65534, who must reach and read them.
    sandbox.write_file("a.zip", build_zip({ stored("a.txt", "alpha") }));
    ::chmod((sandbox / "a.zip").c_str(), 0644);
    // Names may be created in "drop" but it cannot be read, so it cannot be opened to be flushed.
    sandbox.make_folder("drop");
    ::chmod((sandbox / "drop").c_str(), 0333);
    // The second destination ends in slashes: the folder to flush must still be "drop", not
    // something derived from an empty last piece.
    for (auto const* destination : { "drop/out", "drop/slashed//" }) {
        auto arguments
            = json({ { "path", sandbox / "a.zip" }, { "destination", sandbox / destination } }).dump();
        // Root opens every folder: run as an unprivileged user then.
        auto output = ::geteuid() == 0 ? run_process("/usr/bin/setpriv",
                                             { "--reuid=65534", "--regid=65534", "--clear-groups", cmd_path(),
                                                 "extract_archive", arguments },
                                             { "HOME=/nonexistent" })
                                       : run_process(cmd_path(), { "extract_archive", arguments });
        ASSERT_EQ(output.exit_code, 0) << destination << ": " << output.standard_error;
        // The destination is reported as it was given, trailing slashes included.
        EXPECT_EQ(json::parse(output.standard_output)["destination"], sandbox / destination);
        // Opening a file by its full path needs only search permission on "drop", so this works
        // although the folder cannot be listed.
        EXPECT_EQ(sandbox.read_file(std::string(destination) + "/a.txt"), "alpha") << destination;
    }
    ::chmod((sandbox / "drop").c_str(), 0755);
}

TEST(Extraction, WritesOnlySelectedSafeEntriesAndNeverOutsideTheDestination)
{
    Sandbox sandbox;
    std::filesystem::copy_file(
        source_dir() + "/../shared/corpus/snyk-zip-slip/zip-slip.zip", sandbox / "slip.zip");
    auto digest = digest_of(sandbox, "slip.zip");
    sandbox.make_folder("deep/inside");
    auto destination = sandbox / "deep/inside/out";

    // Without a selection every entry is wanted, so a single blocked entry refuses the whole
    // archive instead of being skipped.
    auto blocked
        = run_cmd("extract_archive", { { "path", sandbox / "slip.zip" }, { "destination", destination } });
    // The first 41 characters are 35 of fixed text and the "../../" with which the entry's long
    // name begins.
    EXPECT_EQ(blocked.standard_error.substr(0, 41), "Blocked entry cannot be extracted: ../../");
    // Naming a blocked entry explicitly, with a valid digest, does not unblock it, and the good
    // entry 0 beside it is not written either.
    auto selected_blocked = run_cmd("extract_archive",
        { { "path", sandbox / "slip.zip" }, { "destination", destination }, { "selectedIndices", { 0, 1 } },
            { "reviewedSha256", digest } });
    EXPECT_EQ(selected_blocked.standard_error.substr(0, 41), "Blocked entry cannot be extracted: ../../");

    auto good = run_cmd("extract_archive",
        { { "path", sandbox / "slip.zip" }, { "destination", destination }, { "selectedIndices", { 0 } },
            { "reviewedSha256", digest } });
    ASSERT_EQ(good.exit_code, 0) << good.standard_error;
    // Lists the whole sandbox rather than just the destination, so one comparison shows that the
    // two refused runs left nothing behind and that the last one wrote nothing elsewhere.
    EXPECT_EQ(tree_of(sandbox.path()),
        (std::vector<std::string> {
            "deep/", "deep/inside/", "deep/inside/out/", "deep/inside/out/good.txt", "slip.zip" }));
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil.txt"));
}

TEST(Extraction, EveryRefusalLeavesNeitherDestinationNorStagingFolder)
{
    Sandbox sandbox;
    make_zip_with_tool(sandbox);
    auto digest = digest_of(sandbox, "tool.zip");
    // The record claims 10 bytes for data of 3, and the mismatch can only be noticed once the data
    // has been read.
    sandbox.write_file("short.zip", build_zip({ ZipMember { "a.txt", "abc", 0, 0, 3, 0100644U << 16, 10 } }));
    // The size is right here and only the recorded CRC-32 is wrong, so the size check cannot hide
    // the checksum check.
    sandbox.write_file(
        "crc.zip", build_zip({ ZipMember { "a.txt", "abc", 0, 0, 3, 0100644U << 16, 3, 0xDEADBEEF } }));
    // The first three bits of 0xFF announce a last block of type 3, which deflate does not define.
    // The good "ok.txt" comes first, so a file already staged has to disappear again as well.
    sandbox.write_file("bad-deflate.zip",
        build_zip(
            { stored("ok.txt", "fine"), ZipMember { "z.txt", "\xFF\xFF\xFF", 8, 0, 3, 0100644U << 16, 3 } }));
    auto const zeros = std::string(200'000, '\0');
    auto const deflated_zeros = raw_deflate(zeros);
    // Size and CRC-32 are those of the full 200,000 zeros; only the last two compressed bytes are
    // missing, so the early end is the one thing left to complain about.
    sandbox.write_file("cut-deflate.zip",
        build_zip({ ZipMember { "z.bin", deflated_zeros.substr(0, deflated_zeros.size() - 2), 8, 0, 3,
            0100644U << 16, zeros.size(), crc_of(zeros) } }));
    // The data unpacks to 100 bytes where the record says 50, the opposite of short.zip.
    sandbox.write_file("long.zip",
        build_zip({ ZipMember { "a.txt", raw_deflate(std::string(100, 'x')), 8, 0, 3, 0100644U << 16, 50,
            crc_of(std::string(100, 'x')) } }));
    // The digest is taken before the file is rewritten with one extra byte. Bytes after the end
    // record would also make the ZIP invalid, yet the message expected below speaks of a change,
    // so the digest has to be judged first.
    sandbox.write_file("changed.zip", sandbox.read_file("tool.zip"));
    auto changed_digest = digest_of(sandbox, "changed.zip");
    sandbox.write_file("changed.zip", sandbox.read_file("tool.zip") + "x");
    // Digests are written in lower case and compared as text, so the same value in capitals counts
    // as a different archive.
    std::string upper = digest;
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    sandbox.make_folder("exists");

    struct Case
    {
        char const* label;
        json arguments;
        std::string message;
    };
    auto const destination = sandbox / "out";
    for (auto const& [label, arguments, message] :
        std::to_array<Case>({
            { "changed archive",
                { { "path", sandbox / "changed.zip" }, { "destination", destination },
                    { "reviewedSha256", changed_digest } },
                "Archive changed after inspection. Inspect the current file and review it again." },
            { "digest in upper case",
                { { "path", sandbox / "tool.zip" }, { "destination", destination },
                    { "reviewedSha256", upper } },
                "Archive changed after inspection. Inspect the current file and review it again." },
            { "existing empty folder",
                { { "path", sandbox / "tool.zip" }, { "destination", sandbox / "exists" } },
                "destination already exists; extraction never merges or overwrites" },
            { "index equal to the entry count",
                { { "path", sandbox / "tool.zip" }, { "destination", destination },
                    { "selectedIndices", { 0, 6 } }, { "reviewedSha256", digest } },
                "Selection is outside the reviewed archive." },
            { "selection without a digest",
                { { "path", sandbox / "tool.zip" }, { "destination", destination },
                    { "selectedIndices", { 0 } } },
                "Inspect and review the archive before selecting entries." },
            { "empty selection",
                { { "path", sandbox / "tool.zip" }, { "destination", destination },
                    { "selectedIndices", json::array() }, { "reviewedSha256", digest } },
                "Select at least one entry to extract." },
            { "data shorter than recorded",
                { { "path", sandbox / "short.zip" }, { "destination", destination } },
                "Entry size differs from the archive record: a.txt" },
            { "data longer than recorded",
                { { "path", sandbox / "long.zip" }, { "destination", destination } },
                "Entry size differs from the archive record: a.txt" },
            { "CRC-32 failure", { { "path", sandbox / "crc.zip" }, { "destination", destination } },
                "invalid Zip archive: CRC-32 mismatch in entry 0" },
            { "damaged deflate data after a good entry",
                { { "path", sandbox / "bad-deflate.zip" }, { "destination", destination } },
                "invalid Zip archive: deflate data of entry 1 is damaged (invalid block type)" },
            { "deflate data cut short",
                { { "path", sandbox / "cut-deflate.zip" }, { "destination", destination } },
                "invalid Zip archive: deflate data of entry 0 ends early" },
            { "not an archive name", { { "path", sandbox / "tool.zip.bak" }, { "destination", destination } },
                "choose a ZIP, TAR, TAR.GZ or TGZ archive" },
        })) {
        // Taken anew for each case and for the whole sandbox, so a leftover destination and a
        // leftover staging folder both show up in the comparison.
        auto before = tree_of(sandbox.path());
        auto output = run_cmd("extract_archive", arguments);
        EXPECT_EQ(output.exit_code, 1) << label;
        // The message must be the only thing on standard error, followed by one newline.
        EXPECT_EQ(output.standard_error, message + "\n") << label;
        EXPECT_EQ(tree_of(sandbox.path()), before) << label << ": nothing created, nothing left behind";
    }
}

TEST(Extraction, CreatesABareNamedDestinationInTheCurrentFolder)
{
    Sandbox sandbox;
    make_zip_with_tool(sandbox);
    // The destination has no folder part, so its parent must be taken as the current folder. The
    // script receives the sandbox as $0 and the program as $1, and the single quotes keep the
    // shell from touching the JSON.
    auto output = run_process("/bin/sh",
        { "-c",
            "cd \"$0\" && exec \"$1\" extract_archive '{\"path\": \"tool.zip\", \"destination\": \"bare\"}'",
            sandbox.path(), cmd_path() });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    EXPECT_EQ(json::parse(output.standard_output)["destination"], "bare");
    EXPECT_EQ(sandbox.read_file("bare/top.bin"), "top");
}

// Calls extract_entry directly with hand-made entries, so these limits are shown to hold by
// themselves and not only because an earlier step refused the archive.
TEST(Extraction, EntryLimitsAndUnsafePathsAreRefusedWhereverTheyAreMet)
{
    Sandbox sandbox;
    sandbox.make_folder("staging");
    // Reports the end of data on the first read. Any entry with a size above 0 could not succeed
    // with it, but the rows below must fail with the limit or path message instead of a size
    // mismatch.
    class Empty final : public ByteStream
    {
    public:
        Result<std::size_t> read(std::span<std::byte>) override { return 0; }
    } empty;
    // The findings are left empty, so a refusal comes from extract_entry's own checks and not from
    // a mark set during inspection.
    auto file = [](std::string name, std::uint64_t size) {
        return ArchiveEntry { std::move(name), EntryType::File, size, std::nullopt, {}, {} };
    };
    struct Case
    {
        char const* label;
        ArchiveEntry entry;
        // Bytes already written by earlier entries. The budget for one extraction is 2,147,483,648
        // bytes (2 GiB), so in the first row 10 remain and an entry of 11 is refused.
        std::uint64_t written;
        char const* message;
    };
    // Name and size are harmless here; the danger finding alone must be enough to stop the entry,
    // because a clash with other entries cannot be seen from one entry.
    auto blocked = file("fine.txt", 0);
    blocked.findings.push_back({ Severity::Danger, "duplicate-path", "" });
    auto link = ArchiveEntry { "l", EntryType::Symlink, 0, std::nullopt, {}, {} };
    auto fifo = ArchiveEntry { "p", EntryType::Special, 0, std::nullopt, {}, {} };
    for (auto const& [label, entry, written, message] :
        std::to_array<Case>({
            { "over the remaining budget", file("a", 11), 2'147'483'648 - 10,
                "Entry cannot be extracted within resource limits" },
            { "budget spent", file("a", 1), 2'147'483'648,
                "Entry cannot be extracted within resource limits" },
            { "over 1 GiB", file("a", 1'073'741'825), 0, "Entry cannot be extracted within resource limits" },
            { "blocked by the report", blocked, 0, "Blocked entry: fine.txt" },
            { "traversal", file("a/../../b", 1), 0, "unsafe archive path a/../../b" },
            { "link", link, 0, "unsafe archive path l" },
            { "special", fifo, 0, "unsafe archive path p" },
        })) {
        ExtractionFolder staging(sandbox / "staging");
        auto result = extract_entry(empty, staging, entry, written);
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error().message(), message) << label;
    }
    ExtractionFolder staging(sandbox / "staging");
    auto exact = extract_entry(empty, staging, file("zero", 0), 2'147'483'647);
    EXPECT_TRUE(exact) << "a file that fits the budget exactly";
    // The refused rows used the same folder, so finding only "zero" also shows that none of them
    // created a file or a parent folder.
    EXPECT_EQ(tree_of(sandbox / "staging"), (std::vector<std::string> { "zero" }));
}

// A name is either turned into pieces joined by "/" or refused; it is not repaired by cutting off
// a drive or a "..". "/" is refused as absolute, whereas "./" is only found empty once its "." is
// dropped.
TEST(Extraction, SafeRelativePathsAreMadeOfPlainNamesOnly)
{
    struct Case
    {
        char const* name;
        EntryType type;
        char const* expected; // relative path, or the message
    };
    for (auto const& [name, type, expected] : std::to_array<Case>({
             { "docs/readme.txt", EntryType::File, "docs/readme.txt" },
             { "docs\\sub\\a.txt", EntryType::File, "docs/sub/a.txt" },
             { "a//b", EntryType::File, "a/b" },
             { "dir/", EntryType::Directory, "dir" },
             { "./x", EntryType::File, "x" },
             { "a/./b", EntryType::File, "a/b" },
             { "./", EntryType::Directory, "empty archive path" },
             { "/", EntryType::Directory, "unsafe archive path /" },
             { "C:x", EntryType::File, "unsafe archive path C:x" },
             { "../x", EntryType::File, "unsafe archive path ../x" },
             { "", EntryType::File, "empty archive path" },
         })) {
        // Path and message share one column, so a name that is wrongly accepted shows its path
        // where the message was expected.
        auto path = safe_relative_path(name, type);
        EXPECT_EQ(path ? *path : path.error().message(), expected) << name;
    }
}

TEST(Extraction, AProcessKilledMidwayLeavesOnlyARecognisableStagingFolder)
{
    // The 512 MiB stay below the 1 GiB limit for an entry, so the archive is accepted, and writing
    // them takes long enough to be interrupted.
    Sandbox sandbox;
    // A small first entry, then 512 MiB of zeros: the kill lands while the second is being written.
    auto made = run_process("/usr/bin/python3",
        { "-c",
            "import zipfile, sys\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1)\n"
            "z.writestr('first.txt', 'first')\n"
            "with z.open('zeros.bin', 'w', force_zip64=False) as f:\n"
            "    block = bytes(1 << 20)\n"
            "    for _ in range(512): f.write(block)\n"
            "z.close()\n",
            sandbox / "big.zip" });
    ASSERT_EQ(made.exit_code, 0) << made.standard_error;

    auto arguments = json({ { "path", sandbox / "big.zip" }, { "destination", sandbox / "out" } }).dump();
    ChildProcess extraction({ cmd_path(), "extract_archive", arguments }, {});

    // Wait until the first file is in the staging folder, then kill without warning.
    std::string staging;
    // Polls up to 60,000 times with a pause of one millisecond, so a program that never stages
    // anything fails the test after a minute or more instead of hanging it.
    for (int attempt = 0; attempt < 60'000 && staging.empty(); ++attempt) {
        for (auto const& item : std::filesystem::directory_iterator(sandbox.path()))
            if (item.path().filename().string().starts_with(".tmp")
                && std::filesystem::exists(item.path() / "content/first.txt"))
                staging = item.path().filename().string();
        if (staging.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto exit_code = extraction.stop(SIGKILL);
    // These two checks guard the race: the first fails if the kill came before any file was
    // staged, the second if the extraction had already ended. 128 + SIGKILL is 137, the usual code
    // for a process ended by signal 9.
    ASSERT_FALSE(staging.empty()) << "the extraction never reached its first file";
    ASSERT_EQ(exit_code, 128 + SIGKILL) << "the extraction finished before it could be killed";

    EXPECT_FALSE(std::filesystem::exists(sandbox / "out"));
    // ".tmp" and six more characters, the pattern by which a leftover folder can be recognised.
    EXPECT_EQ(staging.size(), 10U) << staging;
    auto left = tree_of(sandbox.path());
    // How much of the second file was written depends on timing, so the contents of the staging
    // folder are dropped from the list and only the folder itself is compared.
    std::erase_if(left,
        [&](std::string const& path) { return path.starts_with(staging + "/") && path != staging + "/"; });
    EXPECT_EQ(left, (std::vector<std::string> { staging + "/", "big.zip" }));
    EXPECT_TRUE(std::filesystem::is_directory(sandbox / staging + "/content"));
}
