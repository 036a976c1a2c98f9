// The in-memory update package: it grows by doubling its capacity, starting at 8 bytes, and is never
// sized in advance from a length the server declares.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace vellart {

class PackageBuffer
{
public:
    static constexpr std::size_t FIRST_CAPACITY = 8;

    // Appends `bytes`; false when the buffer cannot grow (out of memory), leaving it unchanged.
    [[nodiscard]] bool append(std::span<std::byte const> bytes);

    std::span<std::byte const> bytes() const { return { m_data.get(), m_size }; }
    std::size_t capacity() const { return m_capacity; }

private:
    std::unique_ptr<std::byte[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace vellart
