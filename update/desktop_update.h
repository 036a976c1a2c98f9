// The two update commands' work: "check_desktop_update" asks whether a newer signed release exists;
// "install_desktop_update" downloads exactly the confirmed release, verifies its address, size, SHA-256
// and signature, and hands it to its installer, all while no file operation runs.
#pragma once

#include <platform/result.h>
#include <update/updater_configuration.h>

#include <optional>
#include <string>

namespace vellart {

// The offered version, or nothing when no update is offered. `configuration` is the updater as built
// (its failure is the answer).
Result<std::optional<std::string>> check_desktop_update(Result<UpdaterConfiguration> const& configuration);

// Checks again, downloads and verifies the release of exactly `version` and installs it, which ends the
// process with exit code 0. Returns only on failure, or if the installation came back without ending
// the process. The caller holds off every file operation for the whole call (the install command takes
// FileActivity's exclusive hold first).
Result<void> install_desktop_update(
    Result<UpdaterConfiguration> const& configuration, std::string const& version);

} // namespace vellart
