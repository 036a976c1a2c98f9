// Where a ZIP archive's directory ends, and whether it can be reviewed at all: the end record must be
// the one whose comment ends exactly at the end of the file, and the directory it announces must fit
// the local inspection limits.
#pragma once

#include <platform/files.h>
#include <platform/result.h>

#include <cstdint>
#include <optional>

namespace vellart {

// The end of central directory record as found in the file.
struct ZipEndRecord
{
    std::uint64_t position { 0 }; // offset of the 22-byte end record
    std::uint16_t disk { 0 };
    std::uint16_t directory_disk { 0 };
    std::uint64_t entries { 0 };
    std::uint64_t directory_size { 0 };
    std::uint64_t directory_offset { 0 };
    std::optional<std::uint64_t> zip64_locator_target; // offset the ZIP64 locator points to, if any
};

// Finds the end record nearest to the end of the file whose comment ends exactly there. Fails with
// "ZIP directory footer or comment is incomplete" when there is none.
Result<ZipEndRecord> find_zip_end_record(OpenFile file, std::uint64_t file_size);

// The announced entry count, after the end record, the ZIP64 locator and record and the directory
// size have passed the inspection limits.
Result<std::uint64_t> check_zip_end_record(OpenFile file);

} // namespace vellart
