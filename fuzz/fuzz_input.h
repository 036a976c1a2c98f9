// Fuzz input handed to the archive readers as what they always read: an open file (in memory).
#pragma once

#include <platform/files.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellart::fuzzing {

class InputFile
{
public:
    InputFile(std::uint8_t const* data, std::size_t size)
        : m_file(::memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        if (m_file.valid() && write_all(file(), std::as_bytes(std::span(data, size))))
            (void)seek_to(file(), 0);
    }
    OpenFile file() const { return m_file.get(); }

private:
    FileHandle m_file;
};

} // namespace vellart::fuzzing
