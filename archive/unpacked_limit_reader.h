// Bounds a decompressed stream: after `budget` bytes every further read fails, so a small compressed
// file cannot make a review read without end.
#pragma once

#include <archive/byte_stream.h>

#include <cstdint>

namespace vellart {

class UnpackedLimitReader final : public ByteStream
{
public:
    // `inner` must outlive this reader.
    UnpackedLimitReader(ByteStream& inner, std::uint64_t budget);
    // Fails with "TAR exceeds the unpacked review limit" once the budget is spent and more is asked.
    Result<std::size_t> read(std::span<std::byte> buffer) override;
    std::uint64_t unpacked_budget() const { return m_unpacked_budget; }

private:
    ByteStream& m_inner;
    std::uint64_t m_unpacked_budget;
};

} // namespace vellart
