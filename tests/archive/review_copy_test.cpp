/*
 * Checks that a review copy holds exactly the bytes of its archive, and that anything but a
 * regular file within the size limit is refused. Each test builds its input in a sandbox, calls
 * make_review_copy with or without an expected SHA-256 digest, and then examines the copy or the
 * exact error text. The digests to compare with come from the sha256sum program, so they do not
 * depend on the code under test. The last test sends FIFOs and a device through inspection and
 * extraction as well, because those entry points must refuse them with the same message.
 */
#include "../support/sandbox.h"

#include <archive/archive_scan.h>
#include <archive/extract_archive.h>
#include <archive/review_copy.h>
#include <platform/files.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>

using namespace vellart;
using namespace vellart::testing;

namespace {

// Reads from the file's current position without seeking, which lets the caller check where the
// copy was left. A failed read ends the loop as end of file does, and what was read so far is
// returned.
std::string read_all(OpenFile file)
{
    std::string contents;
    std::array<std::byte, 4096> block {};
    for (;;) {
        auto count = read_some(file, block);
        if (!count || *count == 0)
            return contents;
        contents.append(reinterpret_cast<char const*>(block.data()), *count);
    }
}

// The program prints 64 lower-case hex digits and then the file name; only the digits are kept.
std::string sha256sum(std::string const& path)
{
    auto output = run_process("/usr/bin/sha256sum", { path });
    return output.standard_output.substr(0, 64);
}

// Points the process's temporary folder at a sandbox for the lifetime of the object, so a test can see
// every file a review copy leaves behind.
class TemporaryFolderOverride
{
public:
    explicit TemporaryFolderOverride(std::string const& folder) { ::setenv("TMPDIR", folder.c_str(), 1); }
    ~TemporaryFolderOverride() { ::unsetenv("TMPDIR"); }
};

bool is_empty_folder(std::string const& path)
{
    return std::filesystem::is_empty(path);
}

} // namespace

TEST(ReviewCopy, CopiesTheBytesWithTheirDigestAndLeavesNoFileBehind)
{
    Sandbox sandbox;
    sandbox.make_folder("tmp");
    // Declared after the sandbox, so it is destroyed first and TMPDIR is unset before the sandbox
    // goes.
    TemporaryFolderOverride temporary(sandbox / "tmp");
    std::string contents;
    for (int i = 0; i < 200'000; ++i) // several 64 KiB blocks and a partial one
        contents += static_cast<char>(i * 7);
    sandbox.write_file("a.zip", contents);
    ASSERT_EQ(::symlink("a.zip", (sandbox / "link.zip").c_str()), 0);

    for (auto const* name : { "a.zip", "link.zip" }) {
        auto copy = make_review_copy(sandbox / name, std::nullopt);
        ASSERT_TRUE(copy) << copy.error().message();
        EXPECT_EQ(copy->review_digest, sha256sum(sandbox / "a.zip"));
        EXPECT_EQ(copy->size, contents.size());
        EXPECT_EQ(read_all(copy->file.get()), contents) << "positioned at the start";
        // The copy is still held open here, so the empty folder shows that it has no name even
        // while in use.
        EXPECT_TRUE(is_empty_folder(sandbox / "tmp")) << "the copy has no name anyone could open";
    }

    auto again = make_review_copy(sandbox / "a.zip", sha256sum(sandbox / "a.zip"));
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(is_empty_folder(sandbox / "tmp"));
}

TEST(ReviewCopy, RefusesADigestThatDiffersInAnyWay)
{
    Sandbox sandbox;
    sandbox.write_file("a.zip", "archive bytes");
    auto reviewed = sha256sum(sandbox / "a.zip");
    std::string upper = reviewed;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The match is on the exact text: upper case is refused although it means the same number, and
    // so are 63 and 65 digits. The empty string is a digest that was given and does not match,
    // unlike std::nullopt, which asks for no comparison.
    for (auto const& expected : { upper, reviewed.substr(1), reviewed + "0", std::string() }) {
        auto copy = make_review_copy(sandbox / "a.zip", expected);
        ASSERT_FALSE(copy) << expected;
        EXPECT_EQ(copy.error().message(),
            "Archive changed after inspection. Inspect the current file and review it again.");
    }

    sandbox.write_file("a.zip", "archive bytes!"); // one byte appended
    auto changed = make_review_copy(sandbox / "a.zip", reviewed);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message(),
        "Archive changed after inspection. Inspect the current file and review it again.");
}

TEST(ReviewCopy, RefusesWhatIsNotARegularArchiveWithinTheLimit)
{
    Sandbox sandbox;
    sandbox.make_folder("folder.zip");
    ASSERT_EQ(::symlink("folder.zip", (sandbox / "to-folder.zip").c_str()), 0);
    sandbox.write_file("big.zip", "");
    // One byte more than 2 GiB (2,147,483,648). Truncating upwards sets the length without writing
    // that much data.
    ASSERT_EQ(::truncate((sandbox / "big.zip").c_str(), 2'147'483'649), 0);

    for (auto const* name : { "folder.zip", "to-folder.zip", "big.zip" }) {
        auto copy = make_review_copy(sandbox / name, std::nullopt);
        ASSERT_FALSE(copy) << name;
        EXPECT_EQ(copy.error().message(), "Choose a regular archive of at most 2 GiB") << name;
    }

    auto missing = make_review_copy(sandbox / "missing.zip", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

TEST(ReviewCopy, APipeOrDeviceNamedLikeAnArchiveIsRefusedWithoutWaitingForAWriter)
{
    Sandbox sandbox;
    ASSERT_EQ(::mkfifo((sandbox / "pipe.zip").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((sandbox / "pipe.tar.gz").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (sandbox / "device.tar").c_str()), 0);
    struct Case
    {
        char const* label;
        std::function<std::string()> run;
    };
    auto message
        = [](auto const& result) { return result ? std::string("(accepted)") : result.error().message(); };
    for (auto const& [label, run] : std::to_array<Case>({
             { "inspection of a FIFO", [&] { return message(inspect_archive_path(sandbox / "pipe.zip")); } },
             { "extraction of a FIFO",
                 [&] {
                     return message(extract_reviewed(
                         sandbox / "pipe.tar.gz", sandbox / "out", std::nullopt, std::nullopt));
                 } },
             { "an archive upload's copy of a FIFO",
                 [&] { return message(make_review_copy(sandbox / "pipe.zip", std::string(64, '0'))); } },
             { "inspection of a device",
                 [&] { return message(inspect_archive_path(sandbox / "device.tar")); } },
         })) {
        // Runs on its own thread because opening a FIFO for reading normally blocks until a writer
        // appears.
        auto answer = std::async(std::launch::async, run);
        // Not a measure of speed: the answer must come while no writer ever opens the FIFO. If it does not,
        // a writer opens and closes it so that the blocked call (and the test) can end.
        if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << label << ": still waiting for a writer";
            for (auto const* fifo : { "pipe.zip", "pipe.tar.gz" }) {
                // O_NONBLOCK keeps this open from blocking in turn: with no reader waiting on that
                // FIFO it fails at once, and the negative result is skipped.
                int writer = ::open((sandbox / fifo).c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        }
        EXPECT_EQ(answer.get(), "Choose a regular archive of at most 2 GiB") << label;
    }
    EXPECT_FALSE(std::filesystem::exists(sandbox / "out"));
}
