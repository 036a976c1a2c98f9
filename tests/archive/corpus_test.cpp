// Every archive of the shared corpus (the public test suites of other archive readers) inspected:
// each gives a report or one clear message, and the verdicts that show a rule at work are pinned.
#include "../support/linux_tools.h"
#include "archive_test_helpers.h"

#include <archive/archive_name.h>
#include <archive/extract_archive.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>

using namespace vellart;
using namespace vellart::testing;

namespace {

std::string corpus_folder()
{
    return std::filesystem::weakly_canonical(source_dir() + "/../shared/corpus").string();
}

// The verdict in one line: "N entries, U unsafe, W warnings" or the message.
std::string verdict(Result<ArchiveReport> const& report)
{
    if (!report)
        return report.error().message();
    return std::to_string(report->entries.size()) + " entries, " + std::to_string(report->unsafe_entries)
        + " unsafe, " + std::to_string(report->warning_entries) + " warnings";
}

// Files whose names are not archive names but whose content is one: read with the format they hold,
// so that the readers see them too.
std::optional<ArchiveFormat> natural_format(std::string const& name)
{
    for (auto const* suffix : { ".jar", ".xps", ".whl", ".zipx" })
        if (name.ends_with(suffix))
            return ArchiveFormat::Zip;
    if (name == "exe_with_zip" || name == "exe_with_z64" || name == "test_read_format_zip_sfx")
        return ArchiveFormat::Zip;
    if (name.ends_with(".pax") || name.ends_with(".ustar"))
        return ArchiveFormat::Tar;
    if (name.ends_with(".gz"))
        return ArchiveFormat::TarGz;
    return std::nullopt;
}

} // namespace

TEST(Corpus, EveryArchiveGivesAReportOrOneClearMessage)
{
    auto root = corpus_folder();
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    std::size_t files = 0, reports = 0;
    for (auto const& item : std::filesystem::recursive_directory_iterator(root)) {
        if (!item.is_regular_file() || item.path().filename() == "README.md")
            continue;
        ++files;
        auto path = item.path().string();
        auto report = inspect_archive_path(path);
        if (report) {
            ++reports;
            EXPECT_EQ(report->sha256.size(), 64U) << path;
        } else {
            auto const& message = report.error().message();
            EXPECT_FALSE(message.empty()) << path;
            EXPECT_EQ(message.find('\n'), std::string::npos) << path << ": " << message;
            EXPECT_EQ(is_archive_name(path), message != "choose a ZIP, TAR, TAR.GZ or TGZ archive") << path;
        }
        if (auto format = natural_format(item.path().filename().string())) {
            auto copy = make_review_copy(path, std::nullopt);
            ASSERT_TRUE(copy) << path;
            auto natural = inspect_copy(*copy, *format);
            EXPECT_TRUE(natural || !natural.error().message().empty()) << path;
        }
    }
    EXPECT_GT(files, 250U);
    EXPECT_GT(reports, 150U);
}

TEST(Corpus, PinnedVerdicts)
{
    struct Case
    {
        char const* file;
        char const* verdict;
    };
    auto root = corpus_folder();
    for (auto const& [file, expected] : std::to_array<Case>({
             // ZIP64, prefixes, counts
             { "go-zip/zip64.zip", "1 entries, 0 unsafe, 0 warnings" },
             { "go-zip/zip64-2.zip", "1 entries, 0 unsafe, 0 warnings" },
             { "libarchive/test_read_format_zip_zip64a.zip", "1 entries, 0 unsafe, 0 warnings" },
             { "libarchive/test_read_format_zip_zip64b.zip", "1 entries, 0 unsafe, 0 warnings" },
             { "libarchive/test_compat_zip_4.zip", "3 entries, 0 unsafe, 0 warnings" },
             { "libarchive/test_read_format_zip_uncompressed_size_off_by_4gib.zip",
                 "1 entries, 1 unsafe, 1 warnings" },
             // The end record must end the file: comments cut short, trailing junk and padding are refused.
             { "go-zip/comment-truncated.zip", "ZIP directory footer or comment is incomplete" },
             { "go-zip/test-trailing-junk.zip", "ZIP directory footer or comment is incomplete" },
             { "go-zip/test-prefix.zip", "ZIP directory footer or comment is incomplete" },
             { "libarchive/test_read_format_zip_padded2.zip",
                 "ZIP directory footer or comment is incomplete" },
             { "go-zip/readme.notzip", "choose a ZIP, TAR, TAR.GZ or TGZ archive" },
             // Names: CP437, UTF-8 without the flag. The Unicode Path sample's local headers carry other
             // names than its directory ("File 2 - xx.txt"), which Python's zipfile refuses as well.
             { "libarchive/test_read_format_zip_7075_utf8_paths.zip",
                 "invalid Zip archive: file name in directory and header differ for entry 1" },
             { "cpython/zip_cp437_header.zip", "2 entries, 0 unsafe, 0 warnings" },
             { "go-zip/utf8-infozip.zip", "1 entries, 0 unsafe, 0 warnings" },
             // Traversal, absolute paths and links
             { "snyk-zip-slip/zip-slip.zip", "2 entries, 1 unsafe, 0 warnings" },
             { "snyk-zip-slip/zip-slip-win.zip", "2 entries, 1 unsafe, 1 warnings" },
             { "snyk-zip-slip/zip-slip.tar", "2 entries, 1 unsafe, 0 warnings" },
             { "snyk-zip-slip/zip-slip-win.tar", "2 entries, 1 unsafe, 1 warnings" },
             { "jwilk-generated/absolute1.zip", "1 entries, 1 unsafe, 0 warnings" },
             { "jwilk-generated/absolute2.tar", "1 entries, 1 unsafe, 0 warnings" },
             { "jwilk-generated/relative0.zip", "1 entries, 1 unsafe, 0 warnings" },
             { "jwilk-generated/dirsymlink.tar", "2 entries, 1 unsafe, 0 warnings" },
             { "jwilk-generated/symlink.zip",
                 "ZIP contains duplicate names or inconsistent entry counts. Its contents cannot be reviewed "
                 "unambiguously." },
             { "go-zip/symlink.zip", "1 entries, 1 unsafe, 0 warnings" },
             { "go-zip/dupdir.zip", "4 entries, 2 unsafe, 0 warnings" },
             { "libarchive/test_compat_zip_8.zip", "1 entries, 0 unsafe, 1 warnings" },
             // Encryption and methods
             { "libarchive/test_encrypted.zip", "2 entries, 1 unsafe, 0 warnings" },
             { "libarchive/test_read_format_zip_winzip_aes256.zip", "1 entries, 1 unsafe, 0 warnings" },
             { "libarchive/test_read_format_zip_encryption_header.zip",
                 "invalid Zip archive: central directory record of entry 0 is missing or damaged" },
             // TAR: sparse, pax, GNU long names, global headers, damaged headers
             { "go-tar/sparse-formats.tar", "5 entries, 4 unsafe, 0 warnings" },
             { "go-tar/pax.tar", "2 entries, 1 unsafe, 0 warnings" },
             { "go-tar/pax-global-records.tar", "6 entries, 2 unsafe, 0 warnings" },
             { "libarchive/test_compat_gtar_1.tar", "2 entries, 1 unsafe, 0 warnings" },
             // The last long name wins; it is padded with NULs, of which only one trailing NUL is removed.
             { "go-tar/gnu-multi-hdrs.tar", "1 entries, 1 unsafe, 1 warnings" },
             { "go-tar/pax-pos-size-file.tar", "1 entries, 0 unsafe, 0 warnings" },
             { "go-tar/gnu-not-utf8.tar",
                 "only Unicode paths are supported on Windows: "
                 "hi\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                 "bye" },
             // The checksum field ends at its NUL; what follows the header is cut short, as GNU tar finds.
             { "go-tar/issue11169.tar",
                 "invalid TAR archive: data of the entry whose header is at offset 0 is truncated" },
             // The name is judged before the size is needed to find the next header.
             { "go-tar/neg-size.tar",
                 "only Unicode paths are supported on Windows: "
                 "\x13\x3"
                 "00\x13\x3-821950296t\x13\x13\xEF\xBF\xBDs|\xEF\xBF\xBDs\x13"
                 "00qw\xEF\xBF\xBD"
                 "f\xEF\xBF\xBD\x3"
                 "000" },
             { "go-tar/writer-big.tar",
                 "invalid TAR archive: data of the entry whose header is at offset 0 is truncated" },
             { "libarchive/test_read_format_tar_concatenated.tar", "1 entries, 0 unsafe, 0 warnings" },
             // gzip: every member is read, as gzip and tar do
             { "libarchive/test_compat_gzip_1.tgz", "6 entries, 0 unsafe, 0 warnings" },
             { "libarchive/test_extract.tar.gz", "2 entries, 0 unsafe, 0 warnings" },
         })) {
        EXPECT_EQ(verdict(inspect_archive_path(root + "/" + file)), expected) << file;
    }
}

TEST(Corpus, NamesDecodeAsTheirEncodingSays)
{
    auto root = corpus_folder();
    auto names = [&](std::string const& file) {
        std::vector<std::string> list;
        auto report = inspect_archive_path(root + "/" + file);
        EXPECT_TRUE(report) << file;
        if (report)
            for (auto const& entry : report->entries)
                list.push_back(entry.name);
        return list;
    };
    EXPECT_EQ(names("cpython/zip_cp437_header.zip"),
        (std::vector<std::string> { "filename_with_\xC3\xA6o\xC3\xA5.txt", "filename_without.txt" }));
    EXPECT_EQ(names("go-zip/utf8-infozip.zip"), (std::vector<std::string> { "\xE4\xB8\x96\xE7\x95\x8C" }));
}

// Every safe file of every reviewable archive of the corpus (up to 1 MiB each) is extracted, and comes out
// byte for byte as Python's zipfile or tarfile reads it. Archives whose selected data Python cannot read
// either are left out: whether those fail is not for this test to say.
TEST(Corpus, SafeFilesExtractAsPythonReadsThem)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    static constexpr char const* COMPARE = R"(
import hashlib, json, os, sys, tarfile, zipfile
job = json.load(open(sys.argv[1]))
def members(path):
    if zipfile.is_zipfile(path) and not path.endswith(('.tar', '.tgz', '.gz')):
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                yield info.filename, (lambda info=info: z.read(info))
    else:
        with tarfile.open(path) as t:
            for m in t.getmembers():
                if m.isreg():
                    yield m.name, (lambda m=m: t.extractfile(m).read())
wanted = {entry['name']: entry['path'] for entry in job['entries']}
seen, result = set(), {'unreadable': False, 'mismatches': []}
try:
    for name, read in members(job['archive']):
        if name not in wanted or name in seen:
            continue
        seen.add(name)
        data = read()
        ours = os.path.join(job['out'], wanted[name])
        if not os.path.isfile(ours) or open(ours, 'rb').read() != data:
            result['mismatches'].append(name)
except Exception:
    result['unreadable'] = True
if set(wanted) - seen:
    result['unreadable'] = True
print(json.dumps(result))
)";
    Sandbox sandbox;
    std::size_t extracted_archives = 0;
    std::size_t counter = 0;
    for (auto const& item : std::filesystem::recursive_directory_iterator(corpus_folder())) {
        auto path = item.path().string();
        if (!item.is_regular_file() || !is_archive_name(path))
            continue;
        auto report = inspect_archive_path(path);
        if (!report)
            continue;
        std::vector<std::uint64_t> selected;
        nlohmann::json entries = nlohmann::json::array();
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < report->entries.size(); ++i) {
            auto const& entry = report->entries[i];
            if (entry.is_blocked() || entry.entry_type != EntryType::File || entry.size > (1U << 20)
                || total + entry.size > (16U << 20))
                continue;
            auto relative = safe_relative_path(entry.name, entry.entry_type);
            if (!relative)
                continue;
            total += entry.size;
            selected.push_back(i);
            entries.push_back({ { "name", entry.name }, { "path", *relative } });
        }
        if (selected.empty())
            continue;
        auto out = sandbox / ("out-" + std::to_string(counter++));
        auto extracted = extract_reviewed(path, out, selected, report->sha256);
        if (!extracted) {
            // Only a failure on data that Python cannot read either is accepted.
            sandbox.make_folder(out.substr(sandbox.path().size() + 1));
        }
        sandbox.write_file("job.json",
            nlohmann::json({ { "archive", path }, { "out", out }, { "entries", entries } }).dump());
        auto compared = run_process("/usr/bin/python3", { "-c", COMPARE, sandbox / "job.json" });
        ASSERT_EQ(compared.exit_code, 0) << path << ": " << compared.standard_error;
        auto verdict = nlohmann::json::parse(compared.standard_output);
        if (verdict["unreadable"])
            continue;
        EXPECT_TRUE(extracted) << path << ": " << (extracted ? "" : extracted.error().message());
        EXPECT_EQ(verdict["mismatches"], nlohmann::json::array()) << path;
        ++extracted_archives;
    }
    EXPECT_GT(extracted_archives, 100U);
}
