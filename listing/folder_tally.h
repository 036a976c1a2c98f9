// What an item holds, counted before it is deleted: the confirmation names these numbers.
#pragma once

#include <cstdint>

namespace vellart {

// Counts of everything inside a folder (the folder itself not included) or, for a single file or
// link, that one item. Links are counted as links, never followed.
struct FolderTally
{
    std::uint64_t files { 0 };
    std::uint64_t folders { 0 };
    std::uint64_t links { 0 };
    std::uint64_t bytes { 0 }; // the files' sizes
};

// Bounds of a walk through a tree the user chose but did not make: a server (or a file system) may
// nest folders without end.
inline constexpr std::uint64_t MAX_TREE_DEPTH = 256;
inline constexpr std::uint64_t MAX_TREE_ENTRIES = 1'000'000;

} // namespace vellart
