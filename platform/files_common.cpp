// The parts of the file seam that are the same on every platform: the lifetime of a temporary file.
#include <platform/files.h>

#include <utility>

namespace vellart {

TemporaryFile::TemporaryFile(FileHandle file, std::string path)
    : m_file(std::move(file))
    , m_path(std::move(path))
{
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_file(std::move(other.m_file))
    , m_path(std::exchange(other.m_path, {}))
{
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_file = std::move(other.m_file);
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

TemporaryFile::~TemporaryFile()
{
    discard();
}

void TemporaryFile::discard()
{
    m_file.reset();
    if (!m_path.empty())
        remove_name(m_path);
}

} // namespace vellart
