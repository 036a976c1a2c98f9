// The last step of every inspection: archive-wide findings (size limit, collisions, empty names, a file
// that is the folder of other entries) and
// the counts and totals of the report.
#pragma once

#include <archive/archive_report.h>

#include <string>
#include <vector>

namespace vellart {

ArchiveReport finish_report(ArchiveFormat format, std::vector<ArchiveEntry> entries);

} // namespace vellart
