// The archive formats this program reads. Their wire texts ("ZIP", "TAR", "TAR.GZ") belong to the
// command layer (commands/wire/).
#pragma once

namespace vellart {

enum class ArchiveFormat
{
    Zip,
    Tar,
    TarGz,
};

} // namespace vellart
