// A source of bytes read front to back: a file, a gzip decoder, a bounded view of one archive entry.
// The archive readers and extraction are written against this one interface.
#pragma once

#include <platform/result.h>

#include <cstddef>
#include <span>

namespace vellart {

class ByteStream
{
public:
    virtual ~ByteStream() = default;
    // Reads up to `buffer.size()` bytes; 0 means the end of the stream (and only that).
    virtual Result<std::size_t> read(std::span<std::byte> buffer) = 0;
};

// Reads until `buffer` is full or the stream ends; returns how many bytes were read.
Result<std::size_t> read_fully(ByteStream& stream, std::span<std::byte> buffer);

} // namespace vellart
