// The wire form of what an archive-writing command reports: {"destination", "entries", "bytes"}.
#pragma once

#include <archive/archive_write_result.h>

#include <nlohmann/json.hpp>

namespace vellart {

nlohmann::ordered_json to_json(ArchiveWriteResult const& result);

} // namespace vellart
