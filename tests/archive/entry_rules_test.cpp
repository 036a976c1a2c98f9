#include <archive/entry_rules.h>
#include <archive/finish_report.h>

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace vellart;
using namespace std::string_literals;

namespace {

// "code code ..." in the order the rules raised them.
std::string codes(std::vector<Finding> const& findings)
{
    std::string joined;
    for (auto const& finding : findings)
        joined += (joined.empty() ? "" : " ") + finding.code;
    return joined;
}

std::string message_of(std::vector<Finding> const& findings, std::string const& code)
{
    for (auto const& finding : findings)
        if (finding.code == code)
            return finding.message;
    return "(no " + code + ")";
}

} // namespace

TEST(EntryFindings, JudgeNamesAndTypesInRuleOrder)
{
    struct Case
    {
        std::string name;
        char const* type;
        char const* codes;
    };
    for (auto const& [name, type, expected] : std::to_array<Case>({
             { "docs/readme.txt", "file", "" },
             { "photo.JPG.exe", "file", "executable" },
             { "run.sh", "directory", "" },
             { "tools.exe/readme", "file", "" },
             { "evil.sh/", "file", "executable" },
             { "bin//evil.SH//", "file", "executable" },
             { "evil.sh/.", "file", "executable ambiguous-name" },
             { "evil.exe\\", "file", "executable backslash" },
             { "evil.sh/", "directory", "" },
             { "run.sh/x", "file", "" },
             { ".sh", "file", "executable" },
             { "Setup.AppImage", "file", "executable" },
             { "a.ps1x", "file", "" },
             { "a.exe", "symlink", "link-entry" },
             { "dev/null", "special", "special-entry" },
             { "/etc/passwd", "file", "absolute-path" },
             { "\\evil.txt", "file", "absolute-path backslash" },
             { "//server/share/x", "file", "absolute-path" },
             { "C:/x", "file", "absolute-path colon-name" },
             { "c:\\x", "file", "absolute-path backslash colon-name" },
             { "C:x", "file", "colon-name" },
             { "C:", "file", "colon-name" },
             { "1:/x", "file", "colon-name" },
             { "a/../b", "file", "path-traversal ambiguous-name" },
             { "..\\..\\Temp\\evil.txt", "file", "path-traversal backslash ambiguous-name" },
             { "C:../x", "file", "path-traversal ambiguous-name" },
             { "//../share/x", "file", "absolute-path ambiguous-name" },
             { "//server/share/../x", "file", "absolute-path path-traversal ambiguous-name" },
             { "a/..b/c", "file", "" },
             { "./docs/a.txt", "file", "ambiguous-name" },
             { "link", "hardlink", "link-entry" },
             { "up/../link", "symlink", "path-traversal link-entry ambiguous-name" },
             { "a\u202Etxt.exe", "file", "executable display-control" },
             { "a\u200Fb", "file", "" },
             { "a\u2066b", "file", "display-control" },
             { "a\u0085b", "file", "display-control" },
             { "a\x7F", "file", "display-control" },
             { "tab\there", "file", "display-control invalid-name" },
             { "nul\0byte"s, "file", "display-control invalid-name null-byte" },
             { "docs/CON", "file", "reserved-name" },
             { "docs/con.txt", "file", "reserved-name" },
             { "Con .txt", "file", "reserved-name" },
             { "NUL.", "file", "reserved-name" },
             { "lpt1.tar.gz", "file", "reserved-name" },
             { "COM\u00B2", "file", "reserved-name" },
             { "conin$", "file", "reserved-name" },
             { "console", "file", "" },
             { "com0", "file", "" },
             { " con", "file", "" },
             { "a/b?c/d:e", "file", "invalid-name" },
             { "a/b:c/d?e", "file", "colon-name" },
             { "a/b./c:d", "file", "ambiguous-name" },
             { "a/b ", "file", "ambiguous-name" },
             { "dir/", "directory", "" },
             { "a|b", "file", "invalid-name" },
         }))
        EXPECT_EQ(codes(entry_findings(name, type)), expected) << name << " (" << type << ")";
}

TEST(EntryFindings, MessagesCarryTheTypeAndTheComponentAsWritten)
{
    EXPECT_EQ(message_of(entry_findings("x", "symlink"), "link-entry"), "symlink entry is not extracted");
    EXPECT_EQ(message_of(entry_findings("x", "hardlink"), "link-entry"), "hardlink entry is not extracted");
    EXPECT_EQ(message_of(entry_findings("a\\Con .txt. ", "file"), "reserved-name"),
        "Reserved Windows name: Con .txt. ");
    EXPECT_EQ(message_of(entry_findings("NUL.", "file"), "reserved-name"), "Reserved Windows name: NUL.");
    auto findings = entry_findings("x.exe", "file");
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].message, "Executable or script; review before opening");
    EXPECT_EQ(entry_findings("/x", "file")[0].severity, Severity::Danger);
}

TEST(OutputKey, UnifiesSeparatorsDropsDotPiecesAndLowerCasesFully)
{
    struct Case
    {
        char const* name;
        char const* key;
    };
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
    auto entry = [](std::string name, std::string type, std::uint64_t size) {
        return ArchiveEntry { name, type, size, std::nullopt, entry_findings(name, type) };
    };
    auto report = finish_report("TAR",
        {
            entry("dir/", "directory", 0),
            entry("dir", "file", 1),
            entry("A.txt", "file", 1'073'741'824),
            entry("a.txt", "file", 1'073'741'825),
            entry("/", "directory", 0),
            entry("./", "directory", 0),
            entry("ok.exe", "file", 3),
            entry("ok/", "directory", 0),
        });
    std::vector<std::string> found;
    for (auto const& e : report.entries)
        found.push_back(codes(e.findings));
    EXPECT_EQ(found,
        (std::vector<std::string> {
            "duplicate-path",
            "duplicate-path",
            "duplicate-path",
            "entry-limit duplicate-path",
            "absolute-path duplicate-path empty-path",
            "ambiguous-name duplicate-path empty-path",
            "executable",
            "",
        }));
    EXPECT_EQ(report.format, "TAR");
    EXPECT_EQ(report.unsafe_entries, 6U);
    EXPECT_EQ(report.warning_entries, 1U);
    EXPECT_EQ(report.total_bytes, 2'147'483'653U);

    auto json = to_json(report);
    EXPECT_EQ(json["entries"][3].dump(),
        R"({"name":"a.txt","entryType":"file","size":1073741825,"compressedSize":null,"findings":[)"
        R"({"severity":"danger","code":"entry-limit","message":"Entry exceeds the 1 GiB extraction limit"},)"
        R"({"severity":"danger","code":"duplicate-path","message":"Multiple entries resolve to the same output name"}]})");
    std::vector<std::string> keys;
    for (auto const& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "format", "entries", "unsafeEntries", "warningEntries", "totalBytes", "sha256" }));
}

TEST(FinishReport, SaturatesTheTotalInsteadOfWrapping)
{
    auto max = std::numeric_limits<std::uint64_t>::max();
    auto report = finish_report(
        "ZIP", { { "a", "file", max - 1, 1, {} }, { "b", "file", 2, 1, {} }, { "c", "file", 5, 1, {} } });
    EXPECT_EQ(report.total_bytes, max);
    EXPECT_TRUE(finish_report("ZIP", {}).entries.empty());
}
