// The review copy: an archive copied once into a private, self-deleting temporary file while its
// SHA-256 is computed. Inspection, extraction and archive uploads read only this copy, so what they
// act on is byte for byte what was reviewed.
#pragma once

#include <platform/files.h>
#include <platform/result.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vellart {

struct ReviewCopy
{
    // Readable and writable, positioned at its start when returned. The file has no name: nobody else
    // can open it, and the system removes it when this descriptor is closed.
    FileHandle file;
    // SHA-256 of exactly the bytes in `file`, 64 lowercase hexadecimal digits.
    std::string review_digest;
    // Number of bytes in `file`.
    std::uint64_t size { 0 };
};

// Copies the file at `path` (links followed) into a new review copy in the system's temporary folder,
// hashing it on the way. Refuses folders, anything but a regular file, and files over 2 GiB. When
// `expected_digest` is given, the new copy's digest must equal it exactly (letter case included) or
// the call fails with "Archive changed after inspection. ..." and the copy is gone. Blocks.
Result<ReviewCopy> make_review_copy(
    std::string const& path, std::optional<std::string> const& expected_digest);

} // namespace vellart
