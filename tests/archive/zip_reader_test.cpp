/*
 * Checks how ZIP archives are inspected, from the end record through the central directory to
 * names, entry types and findings. Most tests build an archive in memory from ZipMember values,
 * with chosen fields falsified, and compare the text summary of the resulting report with the
 * expected lines. The limit tests instead write a file, take a review copy of it and run
 * check_zip_end_record on that copy directly. Where an outside reference matters, Python's zipfile
 * and cp437 codec supply it.
 */
#include "../support/linux_tools.h"
#include "archive_bytes.h"
#include "archive_test_helpers.h"

#include <archive/cp437.h>
#include <archive/zip/zip_end_record.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

using namespace vellart;
using namespace vellart::testing;

namespace {

// External attributes keep the Unix mode in their upper 16 bits, hence the shift; 0100644 is a
// regular file with rw-r--r--.
constexpr std::uint32_t UNIX_FILE = 0100644U << 16;

// The numbers are method 0 (no compression), flags 0 and host 3 (Unix), which makes the reader
// take the mode from the attributes.
ZipMember stored(std::string name, std::string data = "data")
{
    return { std::move(name), std::move(data), 0, 0, 3, UNIX_FILE };
}

// Builds the Unicode Path extra field (0x7075), which ties a UTF-8 name to the stored one through
// a CRC-32 of the stored name. A nonzero crc_delta breaks that tie, as if the entry had been
// renamed without updating the field.
std::string unicode_path_field(
    std::string const& stored_name, std::string const& utf8, std::uint32_t crc_delta = 0)
{
    std::string field;
    put_le(field, 0x7075, 2);
    // The size covers the version byte, the four CRC bytes and the name, so the 12 bytes of
    // "payload.exe/" give 17.
    put_le(field, 5 + utf8.size(), 2);
    field += '\x01';
    put_le(field, crc_of(stored_name) + crc_delta, 4);
    return field + utf8;
}

} // namespace

TEST(ZipInspection, RefusesEndRecordsThatDoNotEndExactlyAtTheEndOfTheFile)
{
    Sandbox sandbox;
    auto const incomplete = "error: ZIP directory footer or comment is incomplete\n"; // summary adds nothing
    struct Case
    {
        char const* label;
        std::string bytes;
        std::string expected;
    };
    // The second value in the braces shifts the recorded comment length and the third is appended
    // after the comment. With "hello" recorded as 4 bytes, one byte is left over; recorded as 6,
    // the comment runs past the end of the file. An archive with only an end record is valid and
    // has an empty summary.
    for (auto const& [label, bytes, expected] : std::to_array<Case>({
             { "comment as recorded", build_zip({ stored("a") }, { "hello" }), "a|file|4|\n" },
             { "comment length one short", build_zip({ stored("a") }, { "hello", -1 }), incomplete },
             { "comment length one long", build_zip({ stored("a") }, { "hello", +1 }), incomplete },
             { "byte after the comment", build_zip({ stored("a") }, { "hello", 0, "x" }), incomplete },
             { "byte after an empty comment", build_zip({ stored("a") }, { "", 0, "\n" }), incomplete },
             { "shorter than an end record", std::string("PK\x05\x06", 4), incomplete },
             { "empty file", std::string(), incomplete },
             { "only an end record", end_records("", 0, 0, 0), "" },
         }))
        EXPECT_EQ(
            summary(inspect_bytes(sandbox, "t.zip", bytes)) + (expected == incomplete ? "\n" : ""), expected)
            << label;
}

TEST(ZipInspection, ChecksZip64LocatorsAndTheDirectoryLimits)
{
    Sandbox sandbox;
    std::string body = "0123456789abcdef0123456789abcdef";
    // Puts the real numbers in a ZIP64 end record right after the body, at offset 32, and fills
    // the classic fields with their markers. The last argument is the offset the locator gives.
    auto with_record = [&](std::uint64_t entries, std::uint64_t size) {
        auto record = zip64_end_record(entries, size, 0);
        return end_records(body + record, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, body.size());
    };
    struct Case
    {
        char const* label;
        std::string bytes;
        char const* message; // nullptr: the end-record check passes
    };
    // A size of 0xFFFFFFFF without a locator is refused, while a count of 0xFFFF without one
    // passes. Both limits are inclusive: 100,000 entries pass and 100,001 do not. The passing rows
    // hold no directory records, since this check looks only at the end records.
    for (auto const& [label, bytes, message] : std::to_array<Case>({
             { "marker without a locator", end_records(body, 1, 0xFFFFFFFF, 0),
                 "Missing ZIP64 directory locator" },
             { "locator into the middle of the file", end_records(body, 1, 0xFFFFFFFF, 0, 7),
                 "Invalid ZIP64 directory location" },
             { "100,001 entries", with_record(100'001, 0),
                 "ZIP central directory exceeds the local inspection limits" },
             { "directory of 64 MiB + 1", with_record(1, 67'108'865),
                 "ZIP central directory exceeds the local inspection limits" },
             { "directory larger than the file", end_records(body, 1, 4096, 0),
                 "ZIP central directory exceeds the local inspection limits" },
             { "16-bit count marker alone", end_records(body, 0xFFFF, 0, 0), nullptr },
             { "exactly 100,000 entries", with_record(100'000, 0), nullptr },
         })) {
        sandbox.write_file("t.zip", bytes);
        auto copy = make_review_copy(sandbox / "t.zip", std::nullopt);
        ASSERT_TRUE(copy);
        auto checked = check_zip_end_record(copy->file.get());
        if (message == nullptr) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a successful result.
            EXPECT_TRUE(checked) << label << ": " << checked.error().message();
        } else {
            // A failed assertion leaves the whole test, so error() below is reached only when
            // there is one, and later rows do not run.
            ASSERT_FALSE(checked) << label;
            EXPECT_EQ(checked.error().message(), message) << label;
        }
    }
}

TEST(ZipInspection, AcceptsADirectoryOfExactly64MiB)
{
    Sandbox sandbox;
    // A directory region of 64 MiB of filler: the check passes; the reader then finds no records.
    sandbox.write_file("t.zip", "");
    // Growing the file fills it with zeros; 67,108,864 is 64 times 1,048,576.
    std::filesystem::resize_file(sandbox / "t.zip", 67'108'864);
    // Append mode keeps the filler, which a plain output stream would truncate. The temporary
    // stream closes at the end of the statement, so the end record is on disk before the copy is
    // made.
    std::ofstream(sandbox / "t.zip", std::ios::binary | std::ios::app) << end_records("", 1, 67'108'864, 0);
    auto copy = make_review_copy(sandbox / "t.zip", std::nullopt);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(check_zip_end_record(copy->file.get()));
    // The end record announces one entry, but zeros carry no directory signature, so reading stops
    // at entry 0.
    auto report = inspect_copy(*copy, ArchiveFormat::Zip);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().message(),
        "invalid Zip archive: central directory record of entry 0 is missing or damaged");
}

TEST(ZipInspection, RefusesDuplicateNamesButReportsCaseVariants)
{
    Sandbox sandbox;
    EXPECT_EQ(summary(inspect_bytes(sandbox, "d.zip", build_zip({ stored("a.txt"), stored("a.txt") }))),
        "error: ZIP contains duplicate names or inconsistent entry counts. Its contents cannot be reviewed "
        "unambiguously.");
    // Names that differ only in case are distinct in the archive but collide on case-insensitive
    // file systems, so both entries are kept and each gets the finding.
    EXPECT_EQ(summary(inspect_bytes(sandbox, "c.zip", build_zip({ stored("a.txt"), stored("A.txt") }))),
        "a.txt|file|4|duplicate-path\nA.txt|file|4|duplicate-path\n");
    EXPECT_EQ(summary(inspect_bytes(
                  sandbox, "n.zip", build_zip({ stored("a"), stored("b") }, { .entries_delta = -1 }))),
        "error: ZIP contains duplicate names or inconsistent entry counts. Its contents cannot be reviewed "
        "unambiguously.")
        << "a directory holding more records than the end record announces";
}

TEST(ZipInspection, ReportsWhatTheNameOtherReadersUseDescribes)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    Sandbox sandbox;
    auto with_unicode_path = [](std::string stored_name, std::string shown, std::string data) {
        // The field has to be built before stored_name is moved from, because its CRC is computed
        // over that name.
        auto field = unicode_path_field(stored_name, shown);
        return ZipMember { std::move(stored_name), std::move(data), 0, 0, 3, 0, UINT64_MAX, 0, field };
    };
    // The directory says shown.txt while the local header says hidden.txt.
    auto renamed = stored("shown.txt");
    renamed.local_name = "hidden.txt";
    auto unambiguous
        = "error: ZIP contains duplicate names or inconsistent entry counts. Its contents cannot be "
          "reviewed unambiguously.";
    struct Case
    {
        char const* label;
        std::string bytes;
        std::string expected;
    };
    // Type and findings follow the Unicode name: "payload.exe/" becomes a directory although the
    // stored name has no slash, and "payload.exe" is flagged as executable although the stored
    // name ends in one. The third row has two records with one announced.
    for (auto const& [label, bytes, expected] :
        std::to_array<Case>({
            { "a file shown as a folder", build_zip({ with_unicode_path("payload.exe", "payload.exe/", "") }),
                "payload.exe/|directory|0|\n" },
            { "a folder shown as a file",
                build_zip({ with_unicode_path("payload.exe/", "payload.exe", "MZ") }),
                "payload.exe|file|2|executable\n" },
            { "a repeated name beyond the announced count",
                build_zip({ stored("a.txt"), stored("a.txt") }, { .entries_delta = -1 }), unambiguous },
            { "a local header that names another file", build_zip({ stored("a.txt"), renamed }),
                "error: invalid Zip archive: file name in directory and header differ for entry 1" },
        }))
        EXPECT_EQ(summary(inspect_bytes(sandbox, "n.zip", bytes)), expected) << label;

    // Python's zipfile refuses the renamed entry too.
    sandbox.write_file("renamed.zip", build_zip({ renamed }));
    auto python = run_process("/usr/bin/python3",
        { "-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).read('shown.txt')",
            sandbox / "renamed.zip" });
    EXPECT_NE(python.exit_code, 0);
    EXPECT_NE(python.standard_error.find("File name in directory 'shown.txt' and header"), std::string::npos)
        << python.standard_error;
}

TEST(ZipInspection, RaisesTheZipFindingsInOrder)
{
    Sandbox sandbox;
    // Leaving size at UINT64_MAX keeps the real data length, as the 10 reported for aes.bin shows;
    // another value is declared as the unpacked size whatever the data holds.
    auto member = [](std::string name, std::uint16_t method, std::uint16_t flags, std::string data,
                      std::uint64_t size = UINT64_MAX) {
        return ZipMember { std::move(name), std::move(data), method, flags, 3, UNIX_FILE, size };
    };
    // The ratio is unpacked size over compressed size, and the finding starts above 200: exact.bin
    // at 200/1 has none, run.exe at 201/1 has one. For high.bin, 3000/9 is shown as 333. Ten bytes
    // from none give inf, while an entry empty on both sides is not flagged.
    auto report = inspect_bytes(sandbox, "f.zip",
        build_zip({
            member("aes.bin", 99, 1, "xxxxxxxxxx"),
            member("shrunk.bin", 12, 0, "xxxxxxxxxx"),
            member("lzma.bin", 14, 0, "xxxxxxxxxx"),
            member("zero.bin", 0, 0, "", 10),
            member("exact.bin", 8, 0, "x", 200),
            member("high.bin", 8, 0, "123456789", 3000),
            member("empty.bin", 0, 0, ""),
            member("run.exe", 0, 1, "x", 201),
        }));
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(summary(report),
        "aes.bin|file|10|encrypted unsupported-compression\n"
        "shrunk.bin|file|10|unsupported-compression\n"
        "lzma.bin|file|10|unsupported-compression\n"
        "zero.bin|file|10|compression-ratio\n"
        "exact.bin|file|200|\n"
        "high.bin|file|3000|compression-ratio\n"
        "empty.bin|file|0|\n"
        "run.exe|file|201|executable encrypted compression-ratio\n");
    EXPECT_EQ(message_of(report->entries[3], "compression-ratio"), "Suspicious compression ratio: inf:1");
    EXPECT_EQ(message_of(report->entries[5], "compression-ratio"), "Suspicious compression ratio: 333:1");
    EXPECT_EQ(
        message_of(report->entries[0], "encrypted"), "Encrypted entry cannot be extracted by this version");
    EXPECT_EQ(
        message_of(report->entries[1], "unsupported-compression"), "Unsupported ZIP compression method");
    EXPECT_EQ(report->entries[5].compressed_size, 9U);
    // Six entries carry findings but the two counts add up to seven, so an entry with both kinds
    // counts in each.
    EXPECT_EQ(report->unsafe_entries, 4U);
    EXPECT_EQ(report->warning_entries, 3U);
}

TEST(ZipInspection, TakesEntryTypesFromModesAndTrailingSeparators)
{
    Sandbox sandbox;
    auto with = [](std::string name, std::uint8_t host, std::uint32_t external) {
        return ZipMember { std::move(name), "", 0, 0, host, external };
    };
    // Only a trailing slash or backslash makes a directory here; the DOS attribute 0x10 and the
    // mode 0040755 do not without one. Links, pipes and devices come from the mode's type bits,
    // for host 10 as well as host 3. Where those bits are zero, as in 0644 or the attribute 0x20,
    // the entry is a plain file.
    auto report = inspect_bytes(sandbox, "t.zip",
        build_zip({
            with("dos-dir-no-slash", 0, 0x10),
            with("dos-dir/", 0, 0x10),
            with("dos-file", 0, 0x20),
            with("link", 3, 0120777U << 16),
            with("fifo", 3, 0010644U << 16),
            with("device", 3, 0020644U << 16),
            with("mode-dir-no-slash", 3, 0040755U << 16),
            with("plain-dir\\", 3, 0),
            with("ntfs-link", 10, 0120777U << 16),
            with("ntfs-small", 10, 0x20),
            with("no-type-bits", 3, 0644U << 16),
        }));
    EXPECT_EQ(summary(report),
        "dos-dir-no-slash|file|0|\n"
        "dos-dir/|directory|0|\n"
        "dos-file|file|0|\n"
        "link|symlink|0|link-entry\n"
        "fifo|special|0|special-entry\n"
        "device|special|0|special-entry\n"
        "mode-dir-no-slash|file|0|\n"
        "plain-dir\\|directory|0|backslash\n"
        "ntfs-link|symlink|0|link-entry\n"
        "ntfs-small|file|0|\n"
        "no-type-bits|file|0|\n");
}

TEST(ZipInspection, DecodesNamesAsUnicodePathUtf8OrCodePage437)
{
    Sandbox sandbox;
    // A valid Unicode Path field wins; one with a wrong CRC or invalid UTF-8 is ignored in favour
    // of the stored name. Stored bytes that form valid UTF-8 are kept even with flags 0, and
    // others are read as code page 437, where 0x81 is "ü". The literal is split after \x81 because
    // the "be" that follows would be read as more hex digits.
    auto report = inspect_bytes(sandbox, "n.zip",
        build_zip({
            stored("\x81"
                   "ber.txt"),
            stored("na\xC3\xAF"
                   "ve.txt"),
            stored("ctl\x1A\x1C\x7F"),
            ZipMember { "old-name", "", 0, 0, 3, UNIX_FILE, UINT64_MAX, 0,
                unicode_path_field("old-name", "new-\xE2\x82\xAC.txt") },
            ZipMember { "stale-name", "", 0, 0, 3, UNIX_FILE, UINT64_MAX, 0,
                unicode_path_field("stale-name", "ignored.txt", 1) },
            ZipMember {
                "bad-utf8", "", 0, 0, 3, UNIX_FILE, UINT64_MAX, 0, unicode_path_field("bad-utf8", "\xFF") },
        }));
    ASSERT_TRUE(report) << report.error().message();
    std::vector<std::string> names;
    for (auto const& entry : report->entries)
        names.push_back(entry.name);
    EXPECT_EQ(names,
        (std::vector<std::string> { "\xC3\xBC"
                                    "ber.txt",
            "na\xC3\xAF"
            "ve.txt",
            "ctl\x1A\x1C\x7F", "new-\xE2\x82\xAC.txt", "stale-name", "bad-utf8" }));
}

TEST(ZipInspection, CodePage437MatchesPythonsCodec)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    std::string all_bytes;
    // An int counter is needed, since an 8-bit one would wrap before reaching 256.
    for (int byte = 0; byte < 256; ++byte)
        all_bytes += static_cast<char>(byte);
    // Writing to sys.stdout.buffer sends the UTF-8 bytes as they are, free of the locale's
    // encoding.
    auto python = run_process("/usr/bin/python3",
        { "-c", "import sys; sys.stdout.buffer.write(bytes(range(256)).decode('cp437').encode('utf-8'))" });
    ASSERT_EQ(python.exit_code, 0) << python.standard_error;
    EXPECT_EQ(decode_cp437(all_bytes), python.standard_output);
}

TEST(ZipInspection, ReadsLocalHeadersAndFailsOnDamagedOnes)
{
    Sandbox sandbox;
    auto good = build_zip({ stored("a", "alpha"), stored("b", "beta") });
    auto damaged = good;
    damaged[0] = 'X'; // the first local header's signature
    EXPECT_EQ(summary(inspect_bytes(sandbox, "d.zip", damaged)),
        "error: invalid Zip archive: no local header for entry 0 at offset 0");

    // The prefix is 17 bytes long and the recorded offsets do not count it, so the header recorded
    // at 0 lies at byte 17 and the reader has to add the difference.
    auto prefixed = build_zip({ stored("a", "alpha") }, { .prefix = "#!/bin/sh\nexit 0\n" });
    EXPECT_EQ(summary(inspect_bytes(sandbox, "p.zip", prefixed)), "a|file|5|\n")
        << "offsets relative to the archive behind a prefix";
}
