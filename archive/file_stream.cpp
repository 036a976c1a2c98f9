#include <archive/file_stream.h>
#include <platform/files.h>

#include <algorithm>
#include <cstring>

namespace vellart {

FileStream::FileStream(OpenFile file, std::size_t buffer_size)
    : m_file(file)
    , m_buffer(buffer_size)
{
}

Result<std::size_t> FileStream::read(std::span<std::byte> buffer)
{
    if (buffer.empty())
        return 0;
    if (m_start == m_end) {
        // Large requests go straight to the file; small ones are served from the buffer.
        if (buffer.size() >= m_buffer.size())
            return read_some(m_file, buffer);
        m_start = 0;
        m_end = TRY(read_some(m_file, m_buffer));
        if (m_end == 0)
            return 0;
    }
    auto count = std::min(buffer.size(), m_end - m_start);
    std::memcpy(buffer.data(), m_buffer.data() + m_start, count);
    m_start += count;
    return count;
}

} // namespace vellart
