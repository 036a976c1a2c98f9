#include <archive/archive_limits.h>
#include <archive/review_copy.h>
#include <platform/files.h>
#include <platform/paths.h>
#include <platform/sha256.h>

#include <array>

namespace vellart {

namespace {

    constexpr std::size_t COPY_BLOCK = 65'536;

} // namespace

Result<ReviewCopy> make_review_copy(
    std::string const& path, std::optional<std::string> const& expected_digest)
{
    // Opened without waiting: a FIFO or a device named like an archive must not hold this thread.
    auto source = TRY(open_for_reading_no_wait(path));
    auto status = TRY(status_of(source.get()));
    // Only a regular file is an archive: folders (also behind a link) and devices, pipes or sockets
    // are refused before anything is copied.
    if (status.kind != FileStatus::Kind::File || status.size > ARCHIVE_REVIEW_LIMIT)
        return fail("Choose a regular archive of at most 2 GiB");
    TRY(wait_on_reads(source.get()));

    auto copy = create_anonymous_file(system_temporary_folder());
    if (!copy)
        return fail("Could not create local review copy: " + copy.error().message());

    Sha256 digest;
    std::uint64_t total = 0;
    std::array<std::byte, COPY_BLOCK> block {};
    for (;;) {
        auto count = TRY(read_some(source.get(), block));
        if (count == 0)
            break;
        total += count;
        if (total > ARCHIVE_REVIEW_LIMIT) // the file grew after it was measured
            return fail("Archive exceeds the 2 GiB review limit");
        auto bytes = std::span<std::byte const>(block.data(), count);
        digest.update(bytes);
        if (auto written = write_all(copy->get(), bytes); !written)
            return fail("Could not stage the archive for review: " + written.error().message());
    }

    auto review_digest = to_lower_hex(digest.finish());
    if (expected_digest && *expected_digest != review_digest)
        return fail("Archive changed after inspection. Inspect the current file and review it again.");

    TRY(seek_to(copy->get(), 0));
    return ReviewCopy { std::move(*copy), std::move(review_digest), total };
}

} // namespace vellart
