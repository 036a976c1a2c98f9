// One row of a folder listing, local or remote: what the Files view draws for an entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellart {

struct FileEntry
{
    enum class Kind
    {
        Directory,
        File,
        Symlink
    };
    std::string name;
    std::string path;
    Kind kind;
    std::uint64_t size;
    std::optional<std::uint64_t> modified; // seconds since 1970; none before 1970
};

// Joins a listed folder's path and an entry name with "/" unless the folder already ends in a
// separator.
std::string join_listing_path(std::string const& folder, std::string const& name);

} // namespace vellart
