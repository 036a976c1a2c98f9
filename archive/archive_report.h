// The records an inspection produces: one ArchiveEntry per entry with the Findings it raises, and the
// ArchiveReport around them. Plain data; their JSON form is the command layer's (commands/wire/).
#pragma once

#include <archive/archive_format.h>

#include <cstdint>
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

enum class EntryType
{
    File,
    Directory,
    Symlink,
    Hardlink,
    Special, // devices, FIFOs, sockets and anything else that is not one of the above
};

struct ArchiveEntry
{
    std::string name; // as the format reader decoded it; never normalised
    EntryType entry_type { EntryType::File };
    std::uint64_t size { 0 };
    std::optional<std::uint64_t> compressed_size; // ZIP only
    std::vector<Finding> findings;
    // Seconds since 1970-01-01 00:00 UTC as the archive records the entry's modification: a TAR
    // header's or pax record's time, a ZIP entry's MS-DOS date and time (which carry no time zone) read
    // as UTC. Nothing when the archive records none that is valid.
    std::optional<std::int64_t> modified;

    bool is_blocked() const;
};

struct ArchiveReport
{
    ArchiveFormat format { ArchiveFormat::Zip };
    std::vector<ArchiveEntry> entries;
    std::uint64_t unsafe_entries { 0 };
    std::uint64_t warning_entries { 0 };
    std::uint64_t total_bytes { 0 };
    std::string sha256;
};

} // namespace vellart
