// The last step of an installation on Linux: the verified package is written to a new owner-only file
// in a private temporary folder, made executable and started detached with "--passive"; then this
// process ends with exit code 0. Blocks the calling thread.
#pragma once

#include <platform/result.h>
#include <update/package_buffer.h>
#include <update/release_check.h>
#include <update/updater_configuration.h>

namespace vellart {

// Verifies the signature once more, then hands over to the installer and never returns. Returns only
// on failure, having removed everything it wrote; the message is the system's or verifier's own
// description (the caller shows its fixed sentence instead).
Result<void> install_update_package(
    UpdaterConfiguration const& configuration, OfferedRelease const& release, PackageBuffer const& package);

} // namespace vellart
