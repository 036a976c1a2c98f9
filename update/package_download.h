// Downloading the update package into memory: capped at UPDATE_DOWNLOAD_LIMIT on the declared length
// and on the bytes received, hashed with SHA-256 while it streams, and compared with the fingerprint
// published in its address.
#pragma once

#include <platform/result.h>
#include <update/package_buffer.h>
#include <update/updater_configuration.h>

#include <cstdint>
#include <string>

namespace vellart {

// The largest package accepted: 256 MiB.
inline constexpr std::uint64_t UPDATE_DOWNLOAD_LIMIT = 268'435'456;

// Downloads `address` and checks it against `fingerprint` (64 lowercase hex characters). Fails with the
// one sentence that describes what went wrong.
Result<PackageBuffer> download_update_package(
    UpdateConnection const& connection, std::string const& address, std::string const& fingerprint);

} // namespace vellart
