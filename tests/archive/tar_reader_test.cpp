/*
 * Checks how the inspection functions read TAR archives, plain and gzipped, and the times they
 * take from ZIP entries. Archives are either joined from byte blocks built here or written by
 * installed tools, then passed to inspect_archive_path or inspect_bytes. Most results are compared
 * through summary(), which gives one "name|type|size|flags" line for each entry, or a single line
 * that starts with "error:". Case tables run in a loop and put their label in the failure message.
 * Tests that start other programs either begin with SKIP_WITHOUT_LINUX_TOOLS or are left out of
 * Windows builds.
 */
#include "../support/linux_tools.h"
#include "archive_bytes.h"
#include "archive_test_helpers.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <filesystem>
#include <fstream>

using namespace vellart;
using namespace vellart::testing;

namespace {

// Returns a whole regular file entry without an end marker, so that entries can be joined and
// tar_end() added last. The data is padded to full blocks: file_entry("a", "x") takes 512 + 512
// bytes, which is why the next header in a case below is at offset 1024.
std::string file_entry(std::string const& name, std::string const& data)
{
    return tar_header(name, '0', data.size()) + tar_data(data);
}

// ASSERT_EQ needs a function that returns void. When it fails, it leaves this helper and not the
// test that called it.
void run_ok(std::string const& program, std::vector<std::string> const& arguments)
{
    auto output = run_process(program, arguments);
    ASSERT_EQ(output.exit_code, 0) << program << ": " << output.standard_error;
}

#ifndef _WIN32
// A folder of every kind the tools store: files, a long name, a folder, a link, a hard link, a FIFO.
void make_tree(Sandbox const& sandbox)
{
    // Six bytes with the newline, the size that the "|file|6|" line expects later.
    sandbox.write_file("tree/hello.txt", "hello\n");
    // The last path component has 124 characters, more than the 100 bytes of a TAR header's name
    // field. The ustar prefix can only take over at a slash, so each tool has to use its format's
    // long-name extension.
    sandbox.write_file("tree/" + std::string(120, 'n') + ".txt", "long");
    sandbox.make_folder("tree/empty");
    ASSERT_EQ(::symlink("hello.txt", (sandbox / "tree/link").c_str()), 0);
    // Gives one file two names. A tool stores the contents under the name it meets first and a
    // link entry under the other.
    ASSERT_EQ(::link((sandbox / "tree/hello.txt").c_str(), (sandbox / "tree/hard").c_str()), 0);
    ASSERT_EQ(::mkfifo((sandbox / "tree/fifo").c_str(), 0600), 0);
}

// Sorts the lines so that reports can be compared whatever order a tool walked the folder in. Text
// that is not empty must end in a newline, because the next line is taken to start one past the
// newline found.
std::vector<std::string> sorted_lines(std::string const& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::ranges::sort(lines);
    return lines;
}
#endif

// The entry names GNU tar, bsdtar and Python's tarfile list for the archive at `path`, by tool.
std::vector<std::pair<std::string, std::vector<std::string>>> listings_by_tools(std::string const& path)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> listings;
    // The same arguments serve for plain and gzipped archives, since these tools detect the
    // compression when they open a file for reading.
    for (auto const& [tool, program, arguments] :
        std::to_array<std::tuple<char const*, char const*, std::vector<std::string>>>({
            { "GNU tar", "/usr/bin/tar", { "-tf", path } },
            { "bsdtar", "/usr/bin/bsdtar", { "-tf", path } },
            { "Python", "/usr/bin/python3",
                { "-c", "import sys, tarfile; print('\\n'.join(m.name for m in tarfile.open(sys.argv[1])))",
                    path } },
        })) {
        auto output = run_process(program, arguments);
        // EXPECT and not ASSERT, because this function returns a value and gtest's fatal
        // assertions need a void one.
        EXPECT_EQ(output.exit_code, 0) << tool << ": " << output.standard_error;
        std::vector<std::string> names;
        for (std::size_t start = 0; start < output.standard_output.size();) {
            auto end = output.standard_output.find('\n', start);
            names.push_back(output.standard_output.substr(start, end - start));
            // Keeps npos as it is when the last line has no newline: npos is not below size(), so
            // the loop ends. Adding 1 would wrap it to 0 and start the text over.
            start = end == std::string::npos ? end : end + 1;
        }
        listings.emplace_back(tool, std::move(names));
    }
    return listings;
}

} // namespace

// Links, hard links and FIFOs as fixtures are Linux's: a Windows build does not make them.
#ifndef _WIN32
TEST(TarInspection, ReadsWhatGnuTarBsdtarAndPythonWrite)
{
    Sandbox sandbox;
    make_tree(sandbox);
    // 5 + 120 + 4 = 129 characters. The name must match the one make_tree writes.
    auto long_name = "tree/" + std::string(120, 'n') + ".txt";
    // The hard link's target is whichever of the two names the tool met first: only its type is fixed.
    auto expected = sorted_lines("tree/|directory|0|\n"
                                 "tree/empty/|directory|0|\n"
                                 "tree/fifo|special|0|special-entry\n"
                                 "tree/link|symlink|0|link-entry\n"
        + long_name + "|file|4|\n");
    // One way of writing the tree. The archive name is relative to the sandbox, where the command
    // runs, and its ending also decides the format expected of the report.
    struct Tool
    {
        char const* label;
        std::string program;
        std::vector<std::string> arguments;
        char const* archive;
    };
    for (auto const& tool : std::to_array<Tool>({
             { "GNU tar, gnu format", "/usr/bin/tar", { "--format=gnu", "-cf", "gnu.tar", "tree" },
                 "gnu.tar" },
             { "GNU tar, pax format", "/usr/bin/tar", { "--format=pax", "-czf", "pax.tgz", "tree" },
                 "pax.tgz" },
             { "bsdtar, ustar", "/usr/bin/bsdtar", { "--format=pax", "-czf", "bsd.tar.gz", "tree" },
                 "bsd.tar.gz" },
             { "Python tarfile", "/usr/bin/python3",
                 { "-c",
                     "import tarfile; t = tarfile.open('py.tar', 'w', format=tarfile.PAX_FORMAT); "
                     "t.add('tree'); t.close()" },
                 "py.tar" },
         })) {
        // After -c and the script, sh takes the next argument as $0 and the rest as "$@". So $0 is
        // the sandbox path, and the tool and its arguments arrive as separate words with no
        // quoting needed. Running inside the sandbox makes the stored names start with "tree/".
        std::vector<std::string> arguments
            = { "-c", "cd \"$0\" && exec \"$@\"", sandbox.path(), tool.program };
        arguments.insert(arguments.end(), tool.arguments.begin(), tool.arguments.end());
        run_ok("/bin/sh", arguments);

        auto report = inspect_archive_path(sandbox / tool.archive);
        ASSERT_TRUE(report) << tool.label << ": " << report.error().message();
        // The hard link and its target are the two names of one file: whichever the tool met first is the
        // file, the other the link to it.
        auto lines = sorted_lines(summary(report));
        std::vector<std::string> pair;
        // Moves the two lines of the hard-linked file out of the list and keeps them without their
        // names: "tree/hello.txt|file|6|" becomes "|file|6|". The remaining lines can then be
        // compared exactly.
        std::erase_if(lines, [&](std::string const& line) {
            bool of_pair = line.starts_with("tree/hard|") || line.starts_with("tree/hello.txt|");
            if (of_pair)
                pair.push_back(line.substr(line.find('|')));
            return of_pair;
        });
        std::ranges::sort(pair);
        EXPECT_EQ(pair, (std::vector<std::string> { "|file|6|", "|hardlink|0|link-entry" })) << tool.label;
        // Five lines in expected plus the two names of the hard-linked file.
        EXPECT_EQ(report->entries.size(), 7U) << tool.label;
        EXPECT_EQ(lines, expected) << tool.label;
        // "gnu.tar" and "py.tar" are plain, while "pax.tgz" and "bsd.tar.gz" were compressed with
        // -z.
        EXPECT_EQ(report->format,
            std::string(tool.archive).ends_with(".tar") ? ArchiveFormat::Tar : ArchiveFormat::TarGz);
    }
}
#endif

// The entry must show the size of the file as it would be extracted, 10,000,000 bytes, and not the
// few bytes stored for it in the archive.
TEST(TarInspection, ReportsGnuSparseFilesAsSpecialWithTheirRealSize)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    Sandbox sandbox;
    sandbox.write_file("sparse.img", "start");
    // Growing the 5-byte file leaves a hole after its data, which is what --sparse looks for.
    std::filesystem::resize_file(sandbox / "sparse.img", 10'000'000);
    run_ok("/usr/bin/tar",
        { "-C", sandbox.path(), "--format=gnu", "--sparse", "-cf", sandbox / "s.tar", "sparse.img" });
    EXPECT_EQ(
        summary(inspect_archive_path(sandbox / "s.tar")), "sparse.img|special|10000000|special-entry\n");
}

// GNU tar's three pax forms of a sparse file of 200 bytes with 5 stored, and pax "size" records that
// disagree with the header: reported as the file that Python's tarfile and GNU tar read.
TEST(TarInspection, TakesSparseFilesAndSizesFromPaxRecords)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    Sandbox sandbox;
    auto const stored = tar_data("hello");
    // In the 1.0 form the map comes first in the entry's data, as decimal lines: one region, at
    // offset 0, 5 bytes long. Padded to a block, it makes the header's size 512 + 5 = 517 in that
    // case.
    auto const map_1_0 = tar_data("1\n0\n5\n");
    struct Case
    {
        char const* label;
        std::string bytes;
        std::string expected;
    };
    // In the 0.1 and 1.0 cases the name record must replace the "GNUSparseFile.1/" name in the
    // header. With a pax size of 600 against 3 in the header, the data takes two blocks; a reader
    // that went by the header would skip one and take the second for a header. The last case
    // declares 1 GiB plus one byte with a single block behind it. Its offset is 1024 because the
    // pax header and its records take the first two blocks.
    for (auto const& [label, bytes, expected] :
        std::to_array<Case>({
            { "sparse 0.0",
                pax_header(pax_record("GNU.sparse.size", "200") + pax_record("GNU.sparse.numblocks", "1")
                    + pax_record("GNU.sparse.offset", "0") + pax_record("GNU.sparse.numbytes", "5"))
                    + tar_header("s00", '0', 5) + stored,
                "s00|special|200|special-entry\n" },
            { "sparse 0.1",
                pax_header(pax_record("GNU.sparse.size", "200") + pax_record("GNU.sparse.numblocks", "1")
                    + pax_record("GNU.sparse.map", "0,5") + pax_record("GNU.sparse.name", "s01"))
                    + tar_header("GNUSparseFile.1/s01", '0', 5) + stored,
                "s01|special|200|special-entry\n" },
            { "sparse 1.0",
                pax_header(pax_record("GNU.sparse.major", "1") + pax_record("GNU.sparse.minor", "0")
                    + pax_record("GNU.sparse.name", "s10") + pax_record("GNU.sparse.realsize", "200"))
                    + tar_header("GNUSparseFile.1/s10", '0', 517) + map_1_0 + stored,
                "s10|special|200|special-entry\n" },
            { "pax size larger than the header's",
                pax_header(pax_record("size", "600")) + tar_header("a", '0', 3)
                    + tar_data(std::string(600, 'a')),
                "a|file|600|\n" },
            { "pax size where the header says 0",
                pax_header(pax_record("size", "5")) + tar_header("b", '0', 0) + tar_data("bytes"),
                "b|file|5|\n" },
            { "pax size of an entry over 1 GiB, data cut short",
                pax_header(pax_record("size", "1073741825")) + tar_header("c", '0', 0) + tar_data("x"),
                "error: invalid TAR archive: data of the entry whose header is at offset 1024 is truncated" },
        })) {
        // The entry after each case shows that the reader skipped exactly the right number of data
        // blocks; with a wrong size it would look for the next header in the wrong place.
        auto with_next = bytes + file_entry("next", "n") + tar_end();
        auto found = summary(inspect_bytes(sandbox, "p.tar", with_next));
        // An error replaces the whole report, so there is no "next" line and nothing to compare
        // with Python.
        if (expected.starts_with("error")) {
            EXPECT_EQ(found, expected) << label;
            continue;
        }
        EXPECT_EQ(found, expected + "next|file|1|\n") << label;
        // Python agrees on every name and size (it reads sparse files' real sizes too).
        auto python = run_process("/usr/bin/python3",
            { "-c",
                "import sys, tarfile\n"
                "for m in tarfile.open(sys.argv[1]): print(m.name, m.size, m.issparse())\n",
                sandbox / "p.tar" });
        EXPECT_EQ(python.exit_code, 0) << label << ": " << python.standard_error;
        auto name = expected.substr(0, expected.find('|'));
        // Takes the third field. For "s00|special|200|special-entry" the text after the second bar
        // is "200|special-entry", and the next line cuts it down to "200".
        auto size = expected.substr(expected.find('|', expected.find('|') + 1) + 1);
        size = size.substr(0, size.find('|'));
        // Python prints True for a sparse entry, which corresponds to the type "special" in these
        // cases.
        EXPECT_EQ(python.standard_output,
            name + " " + size + (expected.find("special") != std::string::npos ? " True" : " False")
                + "\nnext 1 False\n")
            << label;
    }
}

// The third-party archives of sparse files in pax form and of a pax size record: our review names the
// files GNU tar and bsdtar list, with the sizes they list, and the sparse ones are special.
TEST(TarInspection, ReportsThirdPartyPaxSparseFilesAndSizesAsTheToolsList)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    auto corpus = source_dir() + "/../shared/corpus/";
    for (auto const* file : { "go-tar/sparse-formats.tar", "go-tar/pax-sparse-big.tar",
             "go-tar/pax-pos-size-file.tar", "libarchive/test_read_format_gtar_sparse_1_17_posix00.tar",
             "libarchive/test_read_format_gtar_sparse_1_17_posix01.tar",
             "libarchive/test_read_format_gtar_sparse_1_17_posix10.tar" }) {
        auto report = inspect_archive_path(corpus + file);
        ASSERT_TRUE(report) << file << ": " << report.error().message();
        std::string ours;
        // Builds "name size" lines in archive order, the same shape that awk prints below, so that
        // both texts can be compared whole.
        for (auto const& entry : report->entries) {
            ours += entry.name + " " + std::to_string(entry.size) + "\n";
            EXPECT_EQ(entry.entry_type == EntryType::Special,
                entry.name.starts_with("sparse") || entry.name == "pax-sparse")
                << file << ": " << entry.name;
        }
        // The two tools lay out a verbose listing differently. GNU tar puts the size in column 3
        // and the name in column 6; bsdtar prints a link count and separate owner and group
        // columns, which moves them to 5 and 9.
        for (auto const& [tool, columns] : std::to_array<std::pair<char const*, char const*>>(
                 { { "/usr/bin/tar", "{print $6, $3}" }, { "/usr/bin/bsdtar", "{print $9, $5}" } })) {
            // $0 is the tool, $1 the archive and $2 the awk program. The program is passed as an
            // argument so that the shell does not expand awk's own $6 and $3. Numeric owners stay
            // single words, which keeps the column numbers right.
            auto listed = run_process("/bin/sh",
                { "-c", "\"$0\" --numeric-owner -tvf \"$1\" | awk \"$2\"", tool, corpus + file, columns });
            ASSERT_EQ(listed.exit_code, 0) << tool << " " << file << ": " << listed.standard_error;
            EXPECT_EQ(ours, listed.standard_output) << tool << " " << file;
        }
    }
    // A size of 60,000,000,000 bytes adds the entry-limit flag, but the archive is still reported
    // and not refused.
    EXPECT_EQ(summary(inspect_archive_path(corpus + "go-tar/pax-sparse-big.tar")),
        "pax-sparse|special|60000000000|special-entry entry-limit\n");
}

// Modification times as the archives record them: a TAR header's field, a pax "mtime" record's whole
// seconds (negative too), and a ZIP entry's MS-DOS date and time read as UTC (none when the date is 0).
TEST(ArchiveInspection, ReportsModificationTimesAsRecorded)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    Sandbox sandbox;
    // A pax header applies only to the entry right after it: "header" keeps the time in its own
    // field, and "before" gets -86400, one day before 1970, and not the time given for "pax".
    sandbox.write_file("t.tar",
        tar_header("header", '0', 0) + pax_header(pax_record("mtime", "1350244992.023960108"))
            + tar_header("pax", '0', 0) + pax_header(pax_record("mtime", "-86400"))
            + tar_header("before", '0', 0) + tar_end());
    auto tar = inspect_archive_path(sandbox / "t.tar");
    ASSERT_TRUE(tar) << tar.error().message();
    ASSERT_EQ(tar->entries.size(), 3U);
    EXPECT_EQ(tar->entries[0].modified, 1'694'498'816); // the header's field, octal 14500000000
    EXPECT_EQ(tar->entries[1].modified, 1'350'244'992);
    EXPECT_EQ(tar->entries[2].modified, -86'400);

    // MS-DOS times count in steps of two seconds, so the even 58 survives unchanged. The first of
    // January 1980 is the earliest date the format can hold; its month and day are 1, so the
    // stored date is not 0 and must not be taken for a missing one.
    auto made = run_process("/usr/bin/python3",
        { "-c",
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
            "z.writestr(zipfile.ZipInfo('dated', (2024, 2, 29, 23, 59, 58)), 'x')\n"
            "z.writestr(zipfile.ZipInfo('first', (1980, 1, 1, 0, 0, 0)), 'x')\n"
            "z.close()\n",
            sandbox / "t.zip" });
    ASSERT_EQ(made.exit_code, 0) << made.standard_error;
    auto zip = inspect_archive_path(sandbox / "t.zip");
    ASSERT_TRUE(zip) << zip.error().message();
    ASSERT_EQ(zip->entries.size(), 2U);
    EXPECT_EQ(zip->entries[0].modified, 1'709'251'198); // 2024-02-29 23:59:58 UTC
    EXPECT_EQ(zip->entries[1].modified, 315'532'800); // 1980-01-01 00:00:00 UTC
    auto undated = inspect_bytes(sandbox, "u.zip", build_zip({ { "undated", "x" } }));
    ASSERT_TRUE(undated) << undated.error().message();
    EXPECT_EQ(undated->entries[0].modified, std::nullopt);
}

TEST(TarInspection, FollowsHeaderRulesOnByteBuiltArchives)
{
    Sandbox sandbox;
    auto long_name = std::string(150, 'x') + "/end.txt";
    // The long name travels as the data of an 'L' entry, with the ending NUL counted in its size:
    // 158 + 1 = 159. It must replace the name "short" in the header that follows, and the 'L'
    // entry must not be listed itself.
    std::string gnu_long = tar_header("././@LongLink", 'L', long_name.size() + 1, "", false)
        + tar_data(long_name + '\0') + tar_header("short", '0', 3, "", false) + tar_data("abc");
    // The number that starts a pax record counts the whole record, itself and the newline
    // included: 2 + 1 + 5 + 10 + 1 = 19.
    std::string pax_path = tar_header("PaxHeaders/x", 'x', 19) + tar_data("19 path=pax/name.c\n")
        + tar_header("ignored", '0', 0);
    struct Case
    {
        char const* label;
        std::string bytes;
        std::string expected;
    };
    // A zero block ends the archive, so headers after it are not listed, while input that stops at
    // a block boundary without one is accepted. The type follows the flag and not the name:
    // "dir-as-file/" with flag '0' stays a file, and "evil.sh/" is still marked executable in
    // spite of its slash. The truncated header has 100 of its 512 bytes, and the truncated data
    // has 512 of 5000. A byte that is not UTF-8 appears in the message as U+FFFD, the bytes EF BF
    // BD.
    for (auto const& [label, bytes, expected] : std::to_array<Case>({
             { "no bytes at all", "", "" },
             { "two zero blocks", tar_end(), "" },
             { "zero block first, headers after", tar_end() + file_entry("hidden", "x"), "" },
             { "end without zero blocks", file_entry("a", "12345"), "a|file|5|\n" },
             { "ustar prefix", tar_header("name.txt", '0', 0, "some/prefix") + tar_end(),
                 "some/prefix/name.txt|file|0|\n" },
             { "prefix ignored without ustar magic", tar_header("name.txt", '0', 0, "", false) + tar_end(),
                 "name.txt|file|0|\n" },
             { "GNU long name", gnu_long + tar_end(), long_name + "|file|3|\n" },
             { "pax path", pax_path + tar_end(), "pax/name.c|file|0|\n" },
             { "pax global header",
                 tar_header("pax_global_header", 'g', 20) + tar_data("20 comment=abcdefg\n")
                     + file_entry("a", "") + tar_end(),
                 "pax_global_header|special|20|special-entry\na|file|0|\n" },
             { "types by flag",
                 tar_header("d", '5', 0) + tar_header("dir-as-file/", '0', 0) + tar_header("old", '\0', 0)
                     + tar_header("c", '3', 0) + tar_header("b", '4', 0) + tar_header("p", '6', 0)
                     + tar_header("k", '7', 0) + tar_header("v", 'V', 0) + tar_end(),
                 "d|directory|0|\ndir-as-file/|file|0|\nold|file|0|\nc|special|0|special-entry\n"
                 "b|special|0|special-entry\np|special|0|special-entry\nk|special|0|special-entry\n"
                 "v|special|0|special-entry\n" },
             { "a file entry whose name ends in a slash", tar_header("evil.sh/", '0', 0) + tar_end(),
                 "evil.sh/|file|0|executable\n" },
             { "wrong checksum", tar_header("a", '0', 0, "", true, 1) + tar_end(),
                 "error: invalid TAR archive: header checksum mismatch at offset 0" },
             { "truncated header", file_entry("a", "x") + std::string(100, 'h'),
                 "error: invalid TAR archive: truncated header at offset 1024" },
             { "truncated data", tar_header("a", '0', 5000) + std::string(512, 'd'),
                 "error: invalid TAR archive: data of the entry whose header is at offset 0 is truncated" },
             { "long name with no entry",
                 tar_header("././@LongLink", 'L', 5, "", false) + tar_data("name") + tar_end(),
                 "error: invalid TAR archive: extended header with no entry after it at offset 0" },
             { "path not UTF-8", file_entry("bad\xFFname", "") + tar_end(),
                 "error: only Unicode paths are supported on Windows: bad\xEF\xBF\xBDname" },
         }))
        EXPECT_EQ(summary(inspect_bytes(sandbox, "t.tar", bytes)), expected) << label;
}

TEST(TarInspection, ReadsNumberFieldsUpToTheirFirstNulOrSpaceAsOtherReadersDo)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    Sandbox sandbox;
    // Placed directly after a header whose size must read as 0. If the digits after the NULs were
    // read, octal 16 would be 14 bytes of data, and the reader would skip this link's header as if
    // it were that data.
    auto evil_link = tar_header("../../evil-link", '2', 0);
    // The size field is the 12 bytes at offset 124 of the header.
    auto with_size = [](std::string const& name, std::string const& field) {
        return tar_with_field(tar_header(name, '0', 0), 124, field);
    };
    auto checksum_with_stray_digit = tar_header("a.txt", '0', 2);
    // The checksum field is bytes 148 to 155, so this is its last byte. The sum takes all eight as
    // spaces, so the stored value stays correct and only the reading of the digits is put to the
    // test.
    checksum_with_stray_digit[155] = '7'; // after the NUL that ends the digits; counted as a space
    // Twelve bytes: the high bit of the first marks a binary number, and the rest hold 5 in
    // big-endian order.
    auto base_256 = std::string("\x80", 1) + std::string(10, '\0') + "\x05";
    // With every bit set, the field is -1 as a binary number in two's complement.
    auto negative = std::string(12, '\xFF');
    struct Case
    {
        char const* label;
        std::string bytes;
        std::string expected;
    };
    // In the second case the leading space is skipped, 2 is read and the next space ends the
    // number, so "junk" is ignored. A letter directly after digits is an error instead, since
    // neither a NUL nor a space has ended the number.
    for (auto const& [label, bytes, expected] : std::to_array<Case>({
             { "NULs, then digits after them",
                 with_size("a", std::string(9, '\0') + "16" + '\0') + evil_link + tar_end(),
                 "a|file|0|\n../../evil-link|symlink|0|path-traversal link-entry\n" },
             { "digits, a space, then stray bytes",
                 with_size("a", " 2 junk\0\0\0\0\0") + tar_data("hi") + tar_end(), "a|file|2|\n" },
             { "a checksum with a stray digit after its NUL",
                 checksum_with_stray_digit + tar_data("hi") + tar_end(), "a.txt|file|2|\n" },
             { "base-256", with_size("a", base_256) + tar_data("12345") + tar_end(), "a|file|5|\n" },
             { "a letter among the digits", with_size("a", "0000012x000\0") + tar_end(),
                 "error: invalid TAR archive: size field that is not a number at offset 0" },
             { "a negative base-256 size", with_size("a", negative) + tar_end(),
                 "error: invalid TAR archive: size field that is not a number at offset 0" },
             // The name is judged before the reader looks past the header for the next one.
             { "a negative size and a name that is not UTF-8", with_size("bad\xFF", negative) + tar_end(),
                 "error: only Unicode paths are supported on Windows: bad\xEF\xBF\xBD" },
         }))
        EXPECT_EQ(summary(inspect_bytes(sandbox, "n.tar", bytes)), expected) << label;

    // GNU tar, bsdtar and Python list the link after the NUL-led size field too.
    sandbox.write_file(
        "nul-size.tar", with_size("a", std::string(9, '\0') + "16" + '\0') + evil_link + tar_end());
    for (auto const& [tool, names] : listings_by_tools(sandbox / "nul-size.tar"))
        EXPECT_EQ(names, (std::vector<std::string> { "a", "../../evil-link" })) << tool;
}

TEST(TarInspection, BoundsTheNameBytesOfOneReport)
{
    Sandbox sandbox;
    // 64 long names of 1 MiB less the NUL that ends each record, and a last name that fills the 64 MiB
    // budget exactly, or overfills it by one byte; written straight to the files.
    auto write_archive = [&](std::string const& file, std::size_t last_name_length) {
        std::ofstream out(sandbox / file, std::ios::binary);
        // With its NUL the name is exactly 1 MiB, or 2048 blocks, so it can be written without
        // padding.
        std::string name(1'048'575, 'n');
        // The numbers run from 10 to 73, always two digits, which makes the 64 names differ
        // without changing their length.
        for (int i = 0; i < 64; ++i) {
            // Two digits written in place: GCC 12 at -O3 reports a false -Wrestrict overlap for
            // replace() and for operator+ on a temporary string here.
            auto digits = std::to_string(10 + i);
            name[0] = digits[0];
            name[1] = digits[1];
            out << tar_header("././@LongLink", 'L', name.size() + 1, "", false) << name << '\0'
                << tar_header("short", '0', 0);
        }
        out << tar_header(std::string(last_name_length, 'z'), '0', 0) << tar_end();
    };
    // 64 names of 1,048,575 bytes are 67,108,800 bytes, 64 short of 64 MiB (67,108,864). A last
    // name of 64 bytes therefore meets the limit and one of 65 passes it. Both fit in a plain
    // header's name field.
    write_archive("exact.tar", 64);
    write_archive("over.tar", 65);
    auto exact = inspect_archive_path(sandbox / "exact.tar");
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->entries.size(), 65U);
    EXPECT_EQ(summary(inspect_archive_path(sandbox / "over.tar")),
        "error: archive entry names exceed the 64 MiB inspection limit");
}

TEST(TarInspection, ReadsEveryGzipMemberAsOneStreamAndNeedsGzip)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    Sandbox sandbox;
    // The first member ends in the middle of the TAR stream; the second carries what tar extracts next.
    auto first = gzip(file_entry("readme.txt", "hi"));
    // Only this member holds the end marker, so a reader that stopped after the first member would
    // miss the path traversal and the link without seeing anything wrong in the first.
    auto second = gzip(file_entry("../escape.txt", "x") + tar_header("link", '2', 0) + tar_end());
    auto expected = "readme.txt|file|2|\n"
                    "../escape.txt|file|1|path-traversal\n"
                    "link|symlink|0|link-entry\n";
    struct Case
    {
        char const* label;
        std::string bytes;
        std::string expected;
    };
    auto bad_trailer = first;
    // A gzip member ends with four bytes of CRC-32 and four of length, so this is the first CRC
    // byte, and changing one bit is enough for a mismatch.
    bad_trailer[bad_trailer.size() - 8] ^= 1; // the first member's CRC-32
    // Bytes after a member are ignored unless they start another one. A single 1F is only half of
    // the two-byte gzip signature and does not count as a start. The half of the second member
    // does have a full signature, so its early end is an error. An empty member adds no bytes and
    // must not end the reading.
    for (auto const& [label, bytes, summary_text] : std::to_array<Case>({
             { "two members", first + second, expected },
             { "an empty member between them", first + gzip("") + second, expected },
             { "bytes after the last member that start no member", first + second + "trailing junk",
                 expected },
             { "zeros after the last member", first + second + std::string(1000, '\0'), expected },
             { "one byte after the last member", first + second + "\x1F", expected },
             { "a second member cut short", first + second.substr(0, second.size() / 2),
                 "error: invalid gzip data: the compressed stream ends before the end of a member" },
             { "a first member with a wrong CRC-32", bad_trailer + second,
                 "error: invalid gzip data: incorrect data check" },
             { "not gzip at all", file_entry("a", "") + tar_end(),
                 "error: invalid gzip data: incorrect header check" },
             { "no bytes at all", "",
                 "error: invalid gzip data: the compressed stream ends before the end of a member" },
         }))
        EXPECT_EQ(summary(inspect_bytes(sandbox, "m.tgz", bytes)), summary_text) << label;

    // GNU tar, bsdtar and Python list the same entries.
    sandbox.write_file("two.tar.gz", first + second);
    for (auto const& [tool, names] : listings_by_tools(sandbox / "two.tar.gz"))
        EXPECT_EQ(names, (std::vector<std::string> { "readme.txt", "../escape.txt", "link" })) << tool;
}

TEST(TarInspection, AcceptsOneHundredThousandEntriesButNotOneMore)
{
    Sandbox sandbox;
    std::string headers;
    headers.reserve(100'001 * 512);
    // Entries of size 0 have no data blocks, so the stream is just one header after another, about
    // 51 MB before compression.
    for (int i = 0; i < 100'000; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        headers += tar_header(name, '0', 0);
    }
    auto exact = inspect_bytes(sandbox, "exact.tgz", gzip(headers + tar_end()));
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->entries.size(), 100'000U);
    EXPECT_EQ(exact->entries.back().name, "f99999");

    // No end marker was added to headers itself, so one more header can follow the 100,000 already
    // there.
    headers += tar_header("one-more", '0', 0);
    EXPECT_EQ(summary(inspect_bytes(sandbox, "over.tgz", gzip(headers + tar_end()))),
        "error: archive contains more than 100000 entries");
}

// The limit must stop the reader while it is still inflating. The gzip stream is never finished,
// so a reader that ran on to its end would report a different error.
TEST(TarInspection, StopsADecompressionBombAtTheUnpackedLimit)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    Sandbox sandbox;
    // A 3 GiB entry of zeros, compressed by repeating one independently decodable 16 MiB block: a few
    // megabytes of gzip that inflate past 2,249,883,648 bytes.
    auto script = "import zlib, sys\n"
                  "header = sys.stdin.buffer.read()\n"
                  "c = zlib.compressobj(9, zlib.DEFLATED, 31)\n"
                  "out = open(sys.argv[1], 'wb')\n"
                  "out.write(c.compress(header) + c.flush(zlib.Z_FULL_FLUSH))\n"
                  "block = c.compress(bytes(1 << 24)) + c.flush(zlib.Z_FULL_FLUSH)\n"
                  "for _ in range(140): out.write(block)\n";
    // The header goes through a file and standard input because it contains NUL bytes, which a
    // program argument cannot carry.
    sandbox.write_file("header", tar_header("zeros", '0', 3'221'225'472));
    // Here $0 is the Python script, $1 the output path that it reads as sys.argv[1], and $2 the
    // header file.
    auto output = run_process("/bin/sh",
        { "-c", "python3 -c \"$0\" \"$1\" < \"$2\"", script, sandbox / "bomb.tar.gz", sandbox / "header" });
    ASSERT_EQ(output.exit_code, 0) << output.standard_error;
    EXPECT_EQ(summary(inspect_archive_path(sandbox / "bomb.tar.gz")),
        "error: TAR exceeds the unpacked review limit");
}
