// The limits of the archive tools, one owner for all of them: what a review copy, an inspection and an
// extraction may cost at most.
#pragma once

#include <cstdint>

namespace vellart {

inline constexpr std::uint64_t MAX_ARCHIVE_ENTRIES = 100'000;
// Larger entries raise "entry-limit" and are never extracted.
inline constexpr std::uint64_t EXTRACT_ENTRY_LIMIT = 1'073'741'824;
// Largest archive file that is copied for review (and so inspected, extracted or uploaded).
inline constexpr std::uint64_t ARCHIVE_REVIEW_LIMIT = 2'147'483'648;
// Most bytes one extraction writes.
inline constexpr std::uint64_t EXTRACT_TOTAL_LIMIT = 2'147'483'648;
// Decompressed TAR stream: 2 GiB of data plus one 1,024-byte header allowance per allowed entry.
inline constexpr std::uint64_t TAR_UNPACKED_LIMIT = 2'249'883'648;
inline constexpr std::uint64_t ZIP_DIRECTORY_LIMIT = 67'108'864;
// Entry names held by one TAR report, all together: each long name may be 1 MiB, and without a total
// a small compressed file could make a report of many gigabytes. The same size as the largest ZIP
// directory, which bounds a ZIP report's names.
inline constexpr std::uint64_t ENTRY_NAMES_LIMIT = 67'108'864;
// Largest comment (65,535) + end record (22) + ZIP64 locator (20).
inline constexpr std::uint64_t ZIP_TAIL_WINDOW = 65'577;
inline constexpr double SUSPICIOUS_RATIO = 200;

} // namespace vellart
