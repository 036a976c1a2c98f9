/*
 * Checks that UnpackedLimitReader stops a gzip stream once a set number of unpacked bytes has been
 * delivered. Runs of zero bytes are compressed in memory, served by StringStream, unpacked by
 * open_gzip_stream and read through the limiter. The drain helper turns the way a stream stopped
 * into text, so one table covers both success and failure.
 */
#include "archive_bytes.h"

#include <archive/gzip_stream.h>
#include <archive/unpacked_limit_reader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vellart;
using namespace vellart::testing;

namespace {

class StringStream final : public ByteStream
{
public:
    explicit StringStream(std::string bytes)
        : m_bytes(std::move(bytes))
    {
    }
    Result<std::size_t> read(std::span<std::byte> buffer) override
    {
        // m_at grows by no more than what is left, so the subtraction cannot wrap, and at the end
        // it gives a count of 0.
        auto count = std::min(buffer.size(), m_bytes.size() - m_at);
        std::memcpy(buffer.data(), m_bytes.data() + m_at, count);
        m_at += count;
        return count;
    }

private:
    std::string m_bytes;
    std::size_t m_at { 0 };
};

// Reads everything in blocks of `block` bytes; returns the bytes read, or the error's message.
std::string drain(ByteStream& stream, std::size_t block, std::size_t& total)
{
    // The block must hold at least one byte: a read into an empty buffer returns 0, which the loop
    // takes for the end.
    std::string buffer(block, '\0');
    total = 0;
    for (;;) {
        auto count = stream.read(std::as_writable_bytes(std::span(buffer)));
        if (!count)
            return count.error().message();
        if (*count == 0)
            return "end";
        total += *count;
    }
}

} // namespace

TEST(UnpackedLimitReader, DeliversExactlyTheBudgetThenFails)
{
    struct Case
    {
        std::size_t decompressed;
        std::uint64_t budget;
        std::size_t block;
        char const* outcome;
        std::size_t total;
    };
    // Using up the budget already fails: 100,000 bytes need a budget of 100,001 to reach the end.
    // The budget of 99,999 is no multiple of 7, yet must be delivered to its last byte.
    for (auto const& [decompressed, budget, block, outcome, total] : {
             Case { 100'000, 100'000, 4096, "TAR exceeds the unpacked review limit", 100'000 },
             Case { 100'000, 100'001, 4096, "end", 100'000 },
             Case { 100'000, 99'999, 7, "TAR exceeds the unpacked review limit", 99'999 },
             Case { 0, 0, 1, "TAR exceeds the unpacked review limit", 0 },
         }) {
        StringStream compressed(gzip(std::string(decompressed, '\0')));
        auto unpacked = open_gzip_stream(compressed);
        UnpackedLimitReader limited(*unpacked, budget);
        std::size_t read = 0;
        EXPECT_EQ(drain(limited, block, read), outcome) << decompressed << " within " << budget;
        EXPECT_EQ(read, total) << decompressed << " within " << budget;
    }
}

TEST(UnpackedLimitReader, AnEmptyRequestIsNeverAnError)
{
    StringStream compressed(gzip(std::string(10, '\0')));
    auto unpacked = open_gzip_stream(compressed);
    UnpackedLimitReader limited(*unpacked, 0);
    auto count = limited.read({});
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 0U);
}
