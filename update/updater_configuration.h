// The updater's configuration: compiled into the application (the update host and the release signer's
// minisign public key are build settings), never read from the environment or a file at run time.
#pragma once

#include <platform/result.h>
#include <update/minisign.h>

#include <chrono>
#include <string>

namespace vellart {

// How the update layer's HTTPS client reaches the update host.
struct UpdateConnection
{
    std::chrono::milliseconds connect_timeout { std::chrono::seconds(15) };
    // The whole manifest request, from its start to the end of the answer.
    std::chrono::milliseconds check_timeout { std::chrono::seconds(15) };
    // The whole package download, from the request's start to the end of the body.
    std::chrono::milliseconds download_time_limit { std::chrono::seconds(300) };
    // Set only by test configurations, which route the update host to a local server
    // ("host:443:127.0.0.1:port") that presents a certificate from a throwaway authority. The installed
    // configuration leaves both empty: the system's name resolution and trusted authorities decide.
    std::string connect_to;
    std::string certificate_authority_file;
};

struct UpdaterConfiguration
{
    // The maker's update host (a DNS name, no port): the endpoint's host and the only host a download
    // address may name.
    std::string host;
    MinisignPublicKey public_key;
    UpdateConnection connection;
};

// The configuration this build was compiled with. Fails with UPDATES_FROM_PACKAGE_MANAGER when the
// running program was installed by the system's package manager (a "share/vellart/package-manager" file
// beside its folder: the .deb ships one), with NO_UPDATE_CHANNEL when the build was made without an
// update channel (no host and no key), and with "The installed updater configuration is unavailable." when
// the compiled host or public key is unusable.
Result<UpdaterConfiguration> installed_updater_configuration();

// Builds a configuration from a host and Base64 of a minisign public-key file, failing with the same
// message when either is unusable.
Result<UpdaterConfiguration> make_updater_configuration(std::string host, std::string_view public_key_base64);

inline constexpr std::string_view UPDATER_CONFIGURATION_UNAVAILABLE
    = "The installed updater configuration is unavailable.";
inline constexpr std::string_view NO_UPDATE_CHANNEL
    = "This build of Vellart has no update channel. Install a release package to receive updates.";
inline constexpr std::string_view UPDATES_FROM_PACKAGE_MANAGER
    = "This installation is updated through the system's package manager.";

} // namespace vellart
