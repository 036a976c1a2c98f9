#include "../support/linux_tools.h"
#include "../support/sandbox.h"
#include "zip_writer_check.h"

#include <archive/archive_scan.h>
#include <archive/zip/zip_writer.h>
#include <platform/files.h>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

using namespace vellart;
using namespace vellart::testing;

namespace {

FileHandle open_source(Sandbox const& sandbox, std::string const& name, std::string const& contents)
{
    sandbox.write_file(name, contents);
    auto fd = open_for_reading_no_follow(sandbox / name);
    EXPECT_TRUE(fd) << name;
    return fd ? std::move(*fd) : FileHandle();
}

} // namespace

TEST(ZipWriter, MoreEntriesThanTheClassicCountHoldGetZip64EndRecords)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    constexpr int FOLDERS = 66'000;
    Sandbox sandbox;
    auto archive = sandbox / "many.zip";
    {
        auto fd = create_exclusive(archive);
        ASSERT_TRUE(fd);
        auto writer = ZipWriter::start(fd->get());
        ASSERT_TRUE(writer);
        for (int i = 0; i < FOLDERS; ++i) {
            std::string name = "f"; // appended, not "f" + ...: GCC 12 at -O3 misreads that as overlapping
            name += std::to_string(i);
            name += '/';
            ASSERT_TRUE(writer->add_folder(name));
        }
        auto source = open_source(sandbox, "last.txt", "the last entry");
        ASSERT_TRUE(writer->add_file("last.txt", source.get(), 14));
        ASSERT_TRUE(writer->finish());
    }

    // Reading all 66,001 entries one by one takes Python long; the count, the ends and the last content
    // show that it found the ZIP64 end records.
    auto python = run_process("/usr/bin/python3",
        { "-c",
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "names = z.namelist()\n"
            "print(len(names), names[0], names[-2], z.read(names[-1]).decode())",
            archive });
    EXPECT_EQ(python.standard_output, "66001 f0/ f65999/ the last entry\n") << python.standard_error;
    auto bytes = sandbox.read_file("many.zip");
    ASSERT_GT(bytes.size(), 98U);
    EXPECT_EQ(bytes.substr(bytes.size() - 98, 4), "PK\x06\x06") << "ZIP64 end record, locator, end record";
    EXPECT_EQ(bytes.substr(bytes.size() - 42, 4), "PK\x06\x07");
    expect_unzip_test_passes(archive);
    EXPECT_EQ(bsdtar_names(archive).size(), FOLDERS + 1);
}

TEST(ZipWriter, EntriesBeyondFourGiBIntoTheFileGetZip64Offsets)
{
    SKIP_WITHOUT_LINUX_TOOLS();
    // The archive starts after a 4 GiB hole, so every local header lies beyond the classic offset field.
    constexpr std::uint64_t PREFIX = 0x1'0000'0010;
    Sandbox sandbox;
    auto archive = sandbox / "far.zip";
    {
        auto fd = create_exclusive(archive);
        ASSERT_TRUE(fd);
        std::filesystem::resize_file(archive, PREFIX);
        ASSERT_EQ(seek_to_end(fd->get()), PREFIX);
        auto writer = ZipWriter::start(fd->get(), PREFIX);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->add_folder("folder/"));
        auto source = open_source(sandbox, "data.txt", std::string(200'000, 'd') + "end");
        ASSERT_TRUE(writer->add_file("folder/data.txt", source.get(), 200'003));
        ASSERT_TRUE(writer->finish());
    }

    auto entries = read_with_python(archive);
    ASSERT_EQ(entry_names(entries), (std::vector<std::string> { "folder/", "folder/data.txt" }));
    EXPECT_EQ(entries[1]["content"], to_hex(std::string(200'000, 'd') + "end"));
    EXPECT_TRUE(entries[1]["crcMatches"].get<bool>());
    expect_unzip_test_passes(archive);
}

TEST(ZipWriter, RefusesAFileOfFourGiBBeforeWritingAnyOfIt)
{
    Sandbox sandbox;
    auto archive = sandbox / "refused.zip";
    {
        auto fd = create_exclusive(archive);
        ASSERT_TRUE(fd);
        auto writer = ZipWriter::start(fd->get());
        ASSERT_TRUE(writer);
        auto first = open_source(sandbox, "first.txt", "first");
        ASSERT_TRUE(writer->add_file("first.txt", first.get(), 5));

        // A sparse file: its size is real, its 4 GiB take no room on disk.
        auto huge = open_source(sandbox, "huge.bin", "");
        std::filesystem::resize_file(sandbox / "huge.bin", ZIP32_LIMIT);
        auto refused = writer->add_file("huge.bin", huge.get(), ZIP32_LIMIT);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Large file option has not been set");
#ifndef _WIN32
        // The file position through the descriptor; a Windows build would ask its handle.
        EXPECT_EQ(::lseek(huge.get().native(), 0, SEEK_CUR), 0) << "nothing of the file was read";
#endif

        // Nothing of the refused entry reached the archive: the writer goes on to a valid archive.
        auto second = open_source(sandbox, "second.txt", "second");
        ASSERT_TRUE(writer->add_file("second.txt", second.get(), 6));
        ASSERT_TRUE(writer->finish());
    }
    // Read back by our own reader in every build, and by Linux programs where they run
    // (tests/support/linux_tools.h).
    auto report = inspect_archive_path(archive);
    ASSERT_TRUE(report) << report.error().message();
    std::vector<std::string> names;
    for (auto const& entry : report->entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string> { "first.txt", "second.txt" }));
#ifndef _WIN32
    EXPECT_EQ(
        entry_names(read_with_python(archive)), (std::vector<std::string> { "first.txt", "second.txt" }));
    expect_unzip_test_passes(archive);
#endif
}
