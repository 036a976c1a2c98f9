// An open file read front to back from its current position, through a buffer of `buffer_size`
// bytes, so that readers working in small blocks do not make one system call per block.
#pragma once

#include <archive/byte_stream.h>
#include <platform/files.h>

#include <vector>

namespace vellart {

class FileStream final : public ByteStream
{
public:
    FileStream(OpenFile file, std::size_t buffer_size);
    Result<std::size_t> read(std::span<std::byte> buffer) override;

private:
    OpenFile m_file;
    std::vector<std::byte> m_buffer;
    std::size_t m_start { 0 };
    std::size_t m_end { 0 };
};

} // namespace vellart
