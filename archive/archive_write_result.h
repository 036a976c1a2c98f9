// What an archive-writing command reports: where the result now lives, how many entries it wrote and how
// many bytes of file content it stored.
#pragma once

#include <cstdint>
#include <string>

namespace vellart {

struct ArchiveWriteResult
{
    std::string destination; // canonical path of what was created
    std::uint64_t entries;
    std::uint64_t bytes;
};

} // namespace vellart
