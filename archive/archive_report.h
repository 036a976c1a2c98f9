// The records an inspection produces: one ArchiveEntry per entry with the Findings it raises, and the
// ArchiveReport around them. Plain data plus their JSON form (keys in record order).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellart {

enum class Severity
{
    Danger, // blocks the entry: it is never extracted
    Warning, // shown for review; does not block
};

struct Finding
{
    Severity severity;
    std::string code;
    std::string message;
};

inline constexpr std::string_view ENTRY_FILE = "file";
inline constexpr std::string_view ENTRY_DIRECTORY = "directory";
inline constexpr std::string_view ENTRY_SYMLINK = "symlink";
inline constexpr std::string_view ENTRY_HARDLINK = "hardlink";
inline constexpr std::string_view ENTRY_SPECIAL = "special";

struct ArchiveEntry
{
    std::string name; // as the format reader decoded it; never normalised
    std::string entry_type; // one of the ENTRY_* texts
    std::uint64_t size { 0 };
    std::optional<std::uint64_t> compressed_size; // ZIP only
    std::vector<Finding> findings;

    bool is_blocked() const;
};

struct ArchiveReport
{
    std::string format;
    std::vector<ArchiveEntry> entries;
    std::uint64_t unsafe_entries { 0 };
    std::uint64_t warning_entries { 0 };
    std::uint64_t total_bytes { 0 };
    std::string sha256;
};

nlohmann::ordered_json to_json(Finding const&);
nlohmann::ordered_json to_json(ArchiveEntry const&);
nlohmann::ordered_json to_json(ArchiveReport const&);

} // namespace vellart
