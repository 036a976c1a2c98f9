// The installation as the install command runs it: under FileActivity's exclusive hold from the first
// check to the end, so that no file operation starts while a release is downloaded and installed.
#pragma once

#include <commands/file_activity.h>
#include <platform/result.h>
#include <update/updater_configuration.h>

#include <string>

namespace vellart {

// Fails with FileActivity's message while a file operation runs; otherwise as install_desktop_update.
Result<void> install_update_holding_files(FileActivity& file_activity,
    Result<UpdaterConfiguration> const& configuration, std::string const& version);

} // namespace vellart
