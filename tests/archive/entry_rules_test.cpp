/*
 * Pins, as text, what the rules say about one entry's name and type, and what is added once a
 * whole list of entries is known. Names go through entry_findings, and the returned codes are
 * joined in order, so a rule that moves fails as visibly as one that disappears. output_key is
 * checked separately for how it folds names; the finish_report tests then show entries whose keys
 * match being marked as duplicates, along with limits, counters and the JSON form. Entries are
 * built by hand, so no archive is read and the disk is not touched.
 */
#include <archive/entry_rules.h>
#include <archive/finish_report.h>
#include <commands/wire/archive_report_json.h>

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace vellart;
using namespace std::string_literals;

namespace {

// "code code ..." in the order the rules raised them.
std::string codes(std::vector<Finding> const& findings)
{
    // The space goes in front of the second and later codes only, so an entry without findings
    // gives "", which is what the tables below expect for names that raise nothing.
    std::string joined;
    for (auto const& finding : findings)
        joined += (joined.empty() ? "" : " ") + finding.code;
    return joined;
}

// Returns the first finding with the code. When there is none, the text "(no link-entry)" turns up
// in the failed comparison and names the missing code.
std::string message_of(std::vector<Finding> const& findings, std::string const& code)
{
    for (auto const& finding : findings)
        if (finding.code == code)
            return finding.message;
    return "(no " + code + ")";
}

} // namespace

// The type matters as much as the name: "evil.sh/" is executable as a file but raises nothing as a
// directory, and "a.exe" as a symlink gets only the link finding.
TEST(EntryFindings, JudgeNamesAndTypesInRuleOrder)
{
    struct Case
    {
        // A std::string rather than a pointer, because one row holds a NUL byte: as a C string,
        // "nul\0byte" would end after "nul" and the null-byte rule would never be reached.
        std::string name;
        EntryType type;
        char const* codes;
    };
    // The extension is taken from the last real piece, so "bin//evil.SH//" is judged as "evil.SH".
    // Reserved names are matched on the part before the first dot, without trailing spaces: "Con
    // .txt" counts as "Con", while " con" and "com0" pass. Among invalid, colon and ambiguous
    // pieces the first offending one decides, so "a/b?c/d:e" reports invalid-name and "a/b:c/d?e"
    // reports colon-name.
    for (auto const& [name, type, expected] : std::to_array<Case>({
             { "docs/readme.txt", EntryType::File, "" },
             { "photo.JPG.exe", EntryType::File, "executable" },
             { "run.sh", EntryType::Directory, "" },
             { "tools.exe/readme", EntryType::File, "" },
             { "evil.sh/", EntryType::File, "executable" },
             { "bin//evil.SH//", EntryType::File, "executable" },
             { "evil.sh/.", EntryType::File, "executable" },
             { "evil.exe\\", EntryType::File, "executable backslash" },
             { "evil.sh/", EntryType::Directory, "" },
             { "run.sh/x", EntryType::File, "" },
             { ".sh", EntryType::File, "executable" },
             { "Setup.AppImage", EntryType::File, "executable" },
             { "a.ps1x", EntryType::File, "" },
             { "a.exe", EntryType::Symlink, "link-entry" },
             { "dev/null", EntryType::Special, "special-entry" },
             { "/etc/passwd", EntryType::File, "absolute-path" },
             { "\\evil.txt", EntryType::File, "absolute-path backslash" },
             { "//server/share/x", EntryType::File, "absolute-path" },
             { "C:/x", EntryType::File, "absolute-path colon-name" },
             { "c:\\x", EntryType::File, "absolute-path backslash colon-name" },
             { "C:x", EntryType::File, "colon-name" },
             { "C:", EntryType::File, "colon-name" },
             { "1:/x", EntryType::File, "colon-name" },
             { "a/../b", EntryType::File, "path-traversal" },
             { "..\\..\\Temp\\evil.txt", EntryType::File, "path-traversal backslash" },
             { "C:../x", EntryType::File, "path-traversal ambiguous-name" },
             { "//../share/x", EntryType::File, "absolute-path" },
             { "//server/share/../x", EntryType::File, "absolute-path path-traversal" },
             { "a/..b/c", EntryType::File, "" },
             { "./docs/a.txt", EntryType::File, "" },
             { "a/./b/../c", EntryType::File, "path-traversal" },
             { "a/.../b", EntryType::File, "ambiguous-name" },
             { "link", EntryType::Hardlink, "link-entry" },
             { "up/../link", EntryType::Symlink, "path-traversal link-entry" },
             { "a\u202Etxt.exe", EntryType::File, "executable display-control" },
             { "a\u200Fb", EntryType::File, "" },
             { "a\u2066b", EntryType::File, "display-control" },
             { "a\u0085b", EntryType::File, "display-control" },
             { "a\x7F", EntryType::File, "display-control" },
             { "tab\there", EntryType::File, "display-control invalid-name" },
             { "nul\0byte"s, EntryType::File, "display-control invalid-name null-byte" },
             { "docs/CON", EntryType::File, "reserved-name" },
             { "docs/con.txt", EntryType::File, "reserved-name" },
             { "Con .txt", EntryType::File, "reserved-name" },
             { "NUL.", EntryType::File, "reserved-name" },
             { "lpt1.tar.gz", EntryType::File, "reserved-name" },
             { "COM\u00B2", EntryType::File, "reserved-name" },
             { "conin$", EntryType::File, "reserved-name" },
             { "console", EntryType::File, "" },
             { "com0", EntryType::File, "" },
             { " con", EntryType::File, "" },
             { "a/b?c/d:e", EntryType::File, "invalid-name" },
             { "a/b:c/d?e", EntryType::File, "colon-name" },
             { "a/b./c:d", EntryType::File, "ambiguous-name" },
             { "a/b ", EntryType::File, "ambiguous-name" },
             { "dir/", EntryType::Directory, "" },
             { "a|b", EntryType::File, "invalid-name" },
         }))
        EXPECT_EQ(codes(entry_findings(name, type)), expected)
            << name << " (type " << static_cast<int>(type) << ")";
}

TEST(EntryFindings, MessagesCarryTheTypeAndTheComponentAsWritten)
{
    EXPECT_EQ(
        message_of(entry_findings("x", EntryType::Symlink), "link-entry"), "symlink entry is not extracted");
    EXPECT_EQ(message_of(entry_findings("x", EntryType::Hardlink), "link-entry"),
        "hardlink entry is not extracted");
    // Matching ignores the extension and the trailing dot and space, but the message must quote
    // the piece as written, without the folder in front of it.
    EXPECT_EQ(message_of(entry_findings("a\\Con .txt. ", EntryType::File), "reserved-name"),
        "Reserved Windows name: Con .txt. ");
    EXPECT_EQ(
        message_of(entry_findings("NUL.", EntryType::File), "reserved-name"), "Reserved Windows name: NUL.");
    auto findings = entry_findings("x.exe", EntryType::File);
    // Must stop the test when it fails, since findings[0] on an empty vector is undefined
    // behaviour.
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].message, "Executable or script; review before opening");
    EXPECT_EQ(entry_findings("/x", EntryType::File)[0].severity, Severity::Danger);
}

// Two names with equal keys count as one output name. Empty and "." pieces vanish, but ".." stays:
// "a/../b" is not resolved to "b".
TEST(OutputKey, UnifiesSeparatorsDropsDotPiecesAndLowerCasesFully)
{
    struct Case
    {
        char const* name;
        char const* key;
    };
    // Lower-casing depends on context and may change the length. The last sigma of a word becomes
    // "ς" while one standing alone becomes "σ", and "İ" becomes two code points, so mapping one
    // character at a time would fail here. "STRASSE" does not become "straße".
    for (auto const& [name, key] : std::to_array<Case>({
             { "Docs/Readme.TXT", "docs/readme.txt" },
             { "docs\\readme.txt", "docs/readme.txt" },
             { "./docs//readme.txt", "docs/readme.txt" },
             { "dir/", "dir" },
             { "a/../b", "a/../b" },
             { "/", "" },
             { "./", "" },
             { "", "" },
             { "ΟΔΟΣ", "οδος" },
             { "ΣΑΣ/Σ", "σας/σ" },
             { "İ", "i\u0307" },
             { "STRASSE/Ärger", "strasse/ärger" },
         }))
        EXPECT_EQ(output_key(name), key) << name;
}

TEST(FinishReport, AddsLimitCollisionAndEmptyFindingsAndCounts)
{
    // Fills in the findings of the name and type rules first, so whatever else shows up in the
    // report was appended by finish_report.
    auto entry = [](std::string name, EntryType type, std::uint64_t size) {
        return ArchiveEntry { name, type, size, std::nullopt, entry_findings(name, type), 1'700'000'000 };
    };
    // The first six entries form three colliding pairs, with the keys "dir", "a.txt" and "". The
    // two sizes lie on either side of the limit: 1,073,741,824 bytes is exactly 1 GiB and passes,
    // one byte more is refused.
    auto report = finish_report(ArchiveFormat::Tar,
        {
            entry("dir/", EntryType::Directory, 0),
            entry("dir", EntryType::File, 1),
            entry("A.txt", EntryType::File, 1'073'741'824),
            entry("a.txt", EntryType::File, 1'073'741'825),
            entry("/", EntryType::Directory, 0),
            entry("./", EntryType::Directory, 0),
            entry("ok.exe", EntryType::File, 3),
            entry("ok/", EntryType::Directory, 0),
        });
    std::vector<std::string> found;
    for (auto const& e : report.entries)
        found.push_back(codes(e.findings));
    // Both members of a colliding pair are marked, not just the later one. Findings from the name
    // rules come first, then the limit, the collision and the empty path.
    EXPECT_EQ(found,
        (std::vector<std::string> {
            "duplicate-path",
            "duplicate-path",
            "duplicate-path",
            "entry-limit duplicate-path",
            "absolute-path duplicate-path empty-path",
            "duplicate-path empty-path",
            "executable",
            "",
        }));
    EXPECT_EQ(report.format, ArchiveFormat::Tar);
    // An entry counts once however many findings it has: "/" has three and adds one to the unsafe
    // count. The total includes blocked entries: 1 + 1,073,741,824 + 1,073,741,825 + 3.
    EXPECT_EQ(report.unsafe_entries, 6U);
    EXPECT_EQ(report.warning_entries, 1U);
    EXPECT_EQ(report.total_bytes, 2'147'483'653U);

    auto json = to_json(report);
    // Compared as text, so the order of the keys is checked too, and an unknown compressed size
    // has to appear as null instead of being left out.
    EXPECT_EQ(json["entries"][3].dump(),
        R"({"name":"a.txt","entryType":"file","size":1073741825,"compressedSize":null,"findings":[)"
        R"({"severity":"danger","code":"entry-limit","message":"Entry exceeds the 1 GiB extraction limit"},)"
        R"({"severity":"danger","code":"duplicate-path","message":"Multiple entries resolve to the same output name"}],)"
        R"("modified":1700000000})");
    std::vector<std::string> keys;
    for (auto const& [key, value] : json.items())
        keys.push_back(key);
    // The sha256 key is present although finish_report was given no digest.
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "format", "entries", "unsafeEntries", "warningEntries", "totalBytes", "sha256" }));
}

TEST(FinishReport, SaturatesTheTotalInsteadOfWrapping)
{
    // Plain addition would wrap: (max - 1) + 2 is 0, and the third entry would make it 5. The
    // third entry also shows that a total already at the maximum stays there.
    auto max = std::numeric_limits<std::uint64_t>::max();
    auto report = finish_report(ArchiveFormat::Zip,
        { { "a", EntryType::File, max - 1, 1, {}, {} }, { "b", EntryType::File, 2, 1, {}, {} },
            { "c", EntryType::File, 5, 1, {}, {} } });
    EXPECT_EQ(report.total_bytes, max);
    EXPECT_TRUE(finish_report(ArchiveFormat::Zip, {}).entries.empty());
}
