// Which archive format a file is, decided from its name alone: the content plays no part, so a TAR
// named .zip goes to the ZIP reader and fails there.
#pragma once

#include <archive/archive_format.h>
#include <platform/result.h>

#include <string>
#include <string_view>

namespace vellart {

// ZIP, TAR or TAR.GZ for names ending (in any letter case) in .zip, .tar, .tgz or .tar.gz; otherwise
// "choose a ZIP, TAR, TAR.GZ or TGZ archive".
Result<ArchiveFormat> detect_format(std::string_view path);

// The same suffix test without a message: true when `detect_format` would succeed. The transfer
// engine uses it to decide that an upload needs a reviewed digest.
bool is_archive_name(std::string_view path);

} // namespace vellart
