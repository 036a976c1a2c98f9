// Asking the update endpoint whether a newer release exists: the endpoint address from its path
// template, the request, and the release manifest, in its "platforms" form (one entry per target) or
// its single "url"/"signature" form. Status 204 means no update; any other status but 200 is a failure.
#pragma once

#include <platform/result.h>
#include <update/updater_configuration.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellart {

// The release this platform would install.
struct OfferedRelease
{
    std::string version;
    std::string url;
    // Base64 of the package's minisign signature file.
    std::string signature;
};

// The largest manifest read; a longer answer is a failed check.
inline constexpr std::size_t RELEASE_MANIFEST_LIMIT = std::size_t { 1024 } * 1024;

// The operating system, as the endpoint's path and a manifest's "platforms" keys name it.
#ifdef _WIN32
inline constexpr std::string_view UPDATE_TARGET = "windows";
#else
inline constexpr std::string_view UPDATE_TARGET = "linux";
#endif
#if defined(__x86_64__)
inline constexpr std::string_view UPDATE_ARCH = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view UPDATE_ARCH = "aarch64";
#else
#error "no update architecture name for this processor"
#endif

// "https://<host>/vellart/updates/stable/<target>/<arch>/<current version>".
std::string update_endpoint(std::string_view host, std::string_view current_version);

// The release a manifest offers `target_key` (the "platforms" entry "<target>-<arch>"). Nothing when the
// manifest is not a valid one for this platform.
std::optional<OfferedRelease> read_release_manifest(std::string_view manifest, std::string_view target_key);

// Asks the endpoint. Nothing when no update is offered (204, or a release that is not newer than
// `current_version`). Any failure is "Couldn’t check for updates. Check your connection and try again.".
Result<std::optional<OfferedRelease>> check_for_release(
    UpdaterConfiguration const& configuration, std::string_view current_version);

inline constexpr std::string_view UPDATE_CHECK_FAILED
    = "Couldn’t check for updates. Check your connection and try again.";

} // namespace vellart
