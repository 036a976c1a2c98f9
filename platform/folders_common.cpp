// The parts of the folder seam that are the same on every platform: the lifetimes of the folders an
// operation creates and of a temporary folder.
#include <platform/folders.h>

#include <utility>

namespace vellart {

NewFolders::NewFolders(NewFolders&& other) noexcept
    : m_created(std::exchange(other.m_created, {}))
{
}

NewFolders& NewFolders::operator=(NewFolders&& other) noexcept
{
    if (this != &other) {
        remove_created();
        m_created = std::exchange(other.m_created, {});
    }
    return *this;
}

NewFolders::~NewFolders()
{
    remove_created();
}

TemporaryFolder::TemporaryFolder(std::string path)
    : m_path(std::move(path))
{
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {}))
{
}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept
{
    if (this != &other) {
        discard();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

TemporaryFolder::~TemporaryFolder()
{
    discard();
}

void TemporaryFolder::discard()
{
    if (!m_path.empty())
        remove_tree_quietly(m_path);
}

} // namespace vellart
