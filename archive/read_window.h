// Small reads from an open file through one window of file bytes: ranges that lie close together,
// such as the local headers of many small ZIP entries, cost one system call per window instead of one
// each. Internal to the ZIP reader.
#pragma once

#include <platform/files.h>
#include <platform/result.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vellart {

class ReadWindow
{
public:
    // `file` must outlive the window.
    explicit ReadWindow(OpenFile file)
        : m_file(file)
    {
    }

    // The `length` bytes at `offset`, or fewer when the file ends first. Valid until the next call.
    Result<std::span<std::byte const>> read(std::uint64_t offset, std::size_t length);
    // What the window already holds of the `length` bytes at `offset`: from none to all of them.
    std::span<std::byte const> cached(std::uint64_t offset, std::size_t length) const;

private:
    OpenFile m_file;
    std::uint64_t m_start { 0 };
    std::vector<std::byte> m_bytes; // the file's bytes from m_start on
};

} // namespace vellart
