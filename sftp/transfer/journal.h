// The checkpoint journal: the small on-disk record that pins what a transfer is (its binding), the
// private partial file it stages into, and the digest and length of its source when it began. A resume
// is allowed only when all of that still matches.
#pragma once

#include <platform/result.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vellart {

enum class Direction
{
    Upload,
    Download
};

// Whether a transfer may replace what its destination name holds.
enum class Overwrite
{
    No,
    Yes
};

// "Upload" or "Download", the journal's spelling.
std::string_view journal_direction_name(Direction direction);

struct Binding
{
    Direction direction { Direction::Upload };
    std::string local; // exactly as the request gave it
    std::string remote; // exactly as the request gave it
    std::string host; // trimmed
    std::uint16_t port { 0 };
    std::string user; // trimmed
    std::string pin; // trimmed
    Overwrite overwrite { Overwrite::No };

    bool operator==(Binding const&) const = default;
};

struct Journal
{
    Binding binding;
    std::string partial_id; // a version 4 UUID in canonical form, names the staging file
    std::string digest; // lowercase hexadecimal SHA-256 of the whole source when the transfer began
    std::uint64_t bytes { 0 }; // length of the source when the transfer began
    bool publishing { false }; // set just before the staged file is moved to its destination name

    bool operator==(Journal const&) const = default;
};

// Compact JSON, keys in their fixed order, no white space, no trailing newline.
Result<std::string> serialise_journal(Journal const& journal);

// Strict reading: keys in any order and any white space; unknown keys are ignored; a missing, repeated
// or mistyped key, an unknown direction or anything but white space after the object is refused with
// the reader's description.
Result<Journal> parse_journal(std::string_view text);

} // namespace vellart
