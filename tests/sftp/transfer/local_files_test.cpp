/*
 * Runs the local file steps of a transfer on real files: hashing, comparing a saved partial,
 * opening the staging file, publishing it and flushing in the background. Each test makes its own
 * sandbox folder, so none depends on what another left behind. Limits are tried at the exact value
 * and one beside it. Refusals are matched by their message, and where a refused step could have
 * harmed a file, its contents are read back afterwards.
 */
#include "../../support/sandbox.h"

#include <platform/files.h>
#include <sftp/transfer/background_flush.h>
#include <sftp/transfer/local_files.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

using namespace vellart;
using namespace vellart::testing;

namespace {

// The digest of no bytes at all, which an empty file must get instead of an error.
constexpr char const* EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is (1792 +
// 1) & 0xFF = 1. A comparison that reads from the wrong offset therefore meets different bytes.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The file must exist already, as a failed open leaves value() nothing to return.
LocalFileStream open_stream(std::string const& path)
{
    return LocalFileStream(open_for_reading_no_follow(path).value());
}

} // namespace

TEST(LocalFiles, HashStreamStopsAtItsCeiling)
{
    Sandbox sandbox;
    sandbox.write_file("ten", "0123456789");
    sandbox.write_file("eleven", "0123456789a");
    sandbox.write_file("empty", "");

    auto ten = open_stream(sandbox / "ten");
    // A file of exactly the ceiling's length passes. The eleven-byte file below must fail instead
    // of being hashed up to its tenth byte, which would give this same digest and hide the extra
    // one.
    auto hashed = hash_stream(ten, 10);
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->bytes, 10U);
    EXPECT_EQ(hashed->digest, "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882");

    auto eleven = open_stream(sandbox / "eleven");
    EXPECT_EQ(hash_stream(eleven, 10).error().message(), "File changed or exceeded the expected length");

    auto empty = open_stream(sandbox / "empty");
    EXPECT_EQ(hash_stream(empty, std::nullopt)->digest, EMPTY_SHA256);
}

TEST(LocalFiles, ComparePrefixFindsTheFirstDifferenceAcrossBlocks)
{
    Sandbox sandbox;
    auto source = pattern(200'000);
    auto altered = source;
    // Flips one bit of the byte at index 150,000. A count of 150,000 ends just before it and still
    // compares equal; 150,001 takes it in.
    altered[150'000] ^= 1;
    sandbox.write_file("source", source);
    sandbox.write_file("same", source.substr(0, 180'000));
    sandbox.write_file("altered", altered);

    struct Case
    {
        char const* staged;
        std::uint64_t count;
        char const* message; // nullptr: equal
    };
    // "same" holds 180,000 bytes, so a count of 180,001 runs out of staged data. That is reported
    // as an unexpected end and not as a difference, since the bytes present do match.
    for (auto const& [staged, count, message] : std::to_array<Case>({
             { "same", 180'000, nullptr },
             { "same", 0, nullptr },
             { "altered", 150'000, nullptr },
             { "altered", 150'001,
                 "Saved partial differs from the source. Discard the partial before starting over." },
             { "same", 180'001, "unexpected end of file while comparing the saved partial" },
         })) {
        // Both files are opened anew for each case, so that each comparison starts at the first
        // byte and not where the last one stopped.
        auto source_stream = open_stream(sandbox / "source");
        auto staged_stream = open_stream(sandbox / staged);
        auto compared = compare_prefix(source_stream, staged_stream, count);
        EXPECT_EQ(compared ? std::string() : compared.error().message(), message ? message : "")
            << staged << " " << count;
    }
}

TEST(LocalFiles, StagingOpensOnlyAPlainFileAndNeverTruncatesAnExistingOne)
{
    Sandbox sandbox;
    sandbox.write_file(".partial", "abc");
    sandbox.make_folder("folder.partial");
    // The link points to a plain file that would be accepted under its own name, so the refusal
    // below shows that the link itself is judged and not its target.
    std::filesystem::create_symlink(sandbox / ".partial", sandbox / "link.partial");

    auto existing = open_local_staging(sandbox / ".partial", StagingStart::Resume);
    ASSERT_TRUE(existing) << existing.error().message();
    EXPECT_EQ((*existing)->initial_length(), 3U);
    // Moves to the end of the three bytes already there, so "de" lands after "abc". Reading
    // "abcde" back shows that opening for a resume kept the old bytes.
    ASSERT_TRUE((*existing)->seek(3));
    ASSERT_TRUE((*existing)->write(std::as_bytes(std::span(std::string_view("de")))));
    ASSERT_TRUE((*existing)->close());
    EXPECT_EQ(sandbox.read_file(".partial"), "abcde");

    auto created = open_local_staging(sandbox / "new.partial", StagingStart::Fresh);
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)->initial_length(), 0U);
    // The permissions must equal 0600 exactly: a bit for the group or for others fails the test
    // too.
    EXPECT_EQ(std::filesystem::status(sandbox / "new.partial").permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    EXPECT_EQ(open_local_staging(sandbox / ".partial", StagingStart::Fresh).error().message(),
        "Local staging name is already in use");
    EXPECT_EQ(open_local_staging(sandbox / "folder.partial", StagingStart::Resume).error().message(),
        "Expected a regular local file");
    EXPECT_EQ(open_local_staging(sandbox / "link.partial", StagingStart::Resume).error().message(),
        "Expected a regular local file");
    // Checked after all three refusals, as an open that truncated before it refused, by name or
    // through the link, would show here.
    EXPECT_EQ(sandbox.read_file(".partial"), "abcde");
}

TEST(LocalFiles, PublishingWithoutOverwriteNeverReplacesAndKeepsTheStagingFile)
{
    Sandbox sandbox;
    sandbox.write_file(".partial", "new");
    sandbox.write_file("taken", "old");

    // Error 17 is EEXIST. Both files must outlast the refusal: the old one because overwriting
    // wasn't allowed, the staged one so that its bytes can still be published.
    auto refused = publish_local(sandbox / ".partial", sandbox / "taken", Overwrite::No);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
        "Could not publish the file without overwriting: File exists (os error 17)");
    EXPECT_EQ(sandbox.read_file("taken"), "old");
    EXPECT_EQ(sandbox.read_file(".partial"), "new");

    ASSERT_TRUE(publish_local(sandbox / ".partial", sandbox / "free", Overwrite::No));
    EXPECT_EQ(sandbox.read_file("free"), "new");
    EXPECT_FALSE(std::filesystem::exists(sandbox / ".partial"));

    // The publish to "free" took the staging name away, so the overwriting case needs a new
    // staging file.
    sandbox.write_file(".partial", "newer");
    ASSERT_TRUE(publish_local(sandbox / ".partial", sandbox / "taken", Overwrite::Yes));
    EXPECT_EQ(sandbox.read_file("taken"), "newer");
    EXPECT_FALSE(std::filesystem::exists(sandbox / ".partial"));
}

TEST(LocalFiles, DestinationDigestOnlyForARegularFileOfTheExpectedLength)
{
    Sandbox sandbox;
    sandbox.write_file("ten", "0123456789");
    sandbox.make_folder("folder");

    EXPECT_EQ(local_destination_digest(sandbox / "ten", 10).value(),
        "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882");
    // A wrong length or a missing file is a successful answer without a digest, so value() holds
    // std::nullopt. The folder below is an error instead.
    EXPECT_EQ(local_destination_digest(sandbox / "ten", 9).value(), std::nullopt);
    EXPECT_EQ(local_destination_digest(sandbox / "missing", 10).value(), std::nullopt);
    EXPECT_EQ(
        local_destination_digest(sandbox / "folder", 10).error().message(), "Expected a regular local file");
}

TEST(LocalFiles, AFlushThatFailsWhileTheCopyRunsIsReportedByTheFlushAfterIt)
{
    // The system reports a failed write-back to one flush only: a failure on the flushing thread must
    // reach the caller. A pipe cannot be flushed (EINVAL); a regular file can.
    constexpr std::uint64_t ENOUGH_FOR_A_FLUSH = std::uint64_t { 64 } * 1024 * 1024;
    std::array<int, 2> ends {};
    ASSERT_EQ(::pipe(ends.data()), 0);
    // The handles take over both pipe ends at once, so a failed assertion further down still
    // closes them.
    FileHandle read_end(ends[0]);
    FileHandle write_end(ends[1]);
    Sandbox sandbox;
    auto regular = create_exclusive(sandbox / "staged").value();
    // The cases only borrow the files through get(); the handles above own them and must outlive
    // the loop.
    struct Case
    {
        OpenFile file;
        std::uint64_t written;
        char const* failure;
    };
    // The flush falls due at 64 MiB, 67,108,864 bytes. One byte less leaves even the pipe without
    // an error, and the regular file shows that a flush that is due can succeed.
    for (auto const& [file, written, failure] : std::to_array<Case>({
             { write_end.get(), ENOUGH_FOR_A_FLUSH, "Invalid argument (os error 22)" },
             { write_end.get(), ENOUGH_FOR_A_FLUSH - 1, nullptr }, // no flush asked for yet
             { regular.get(), ENOUGH_FOR_A_FLUSH, nullptr },
         })) {
        SCOPED_TRACE(written);
        BackgroundFlush flush(file);
        // Nothing is really written; the call only reports a range from offset 0, and its length
        // decides whether a flush starts.
        flush.wrote(0, written);
        // Called straight after the report, so finish() has to wait for a flush still running, or
        // the pipe's failure could be missed.
        auto finished = flush.finish();
        if (failure) {
            ASSERT_FALSE(finished);
            EXPECT_EQ(finished.error().message(), failure);
        } else {
            EXPECT_TRUE(finished) << finished.error().message();
        }
    }
}
