/*
 * Turns a release check into the two results a user sees: a version to offer, or an installation.
 * Both paths run the same check and require the release address to pass the address rule for the
 * configured host. Installing repeats the check instead of keeping state from an earlier one, then
 * downloads, verifies and installs in that order, so the installer only receives bytes whose
 * signature matched.
 */
#include <product/identity.h>
#include <update/desktop_update.h>
#include <update/minisign.h>
#include <update/package_download.h>
#include <update/package_installer.h>
#include <update/release_check.h>
#include <update/update_address_rule.h>

#include <future>
#include <string_view>
#include <system_error>
#include <thread>

namespace vellart {

namespace {

    constexpr std::string_view UNEXPECTED_ADDRESS = "The update contains an unexpected download address.";
    constexpr std::string_view VERSION_CHANGED = "The available version changed. Check for updates again.";
    constexpr std::string_view SIGNATURE_NOT_VERIFIED
        = "The update signature or signed version could not be verified.";
    constexpr std::string_view INSTALL_FAILED = "The operating system could not complete the update.";
    constexpr std::string_view INSTALLER_INTERRUPTED = "The update installer was interrupted.";

    // Runs the installation step on a thread of its own and waits for it. The step ends the process when
    // it succeeds, so coming back at all means it failed or was cut short.
    Result<void> install_on_blocking_thread(UpdaterConfiguration const& configuration,
        OfferedRelease const& release, PackageBuffer const& package)
    {
        std::packaged_task<Result<void>()> task(
            [&] { return install_update_package(configuration, release, package); });
        // Taken before the task moves into the thread, because the moved-from task no longer holds
        // the shared state.
        auto outcome = task.get_future();
        try {
            // The jthread joins as it leaves this block, so the references the task captured stay
            // valid and the result is ready below.
            std::jthread worker(std::move(task));
        } catch (std::system_error const&) {
            return fail(std::string(INSTALL_FAILED)); // no thread to run it on
        }
        try {
            // get() rethrows whatever the step threw, which is how an exception becomes the
            // interrupted message and not the failed one.
            if (!outcome.get())
                return fail(std::string(INSTALL_FAILED));
        } catch (...) {
            return fail(std::string(INSTALLER_INTERRUPTED));
        }
        return {};
    }

} // namespace

Result<std::optional<std::string>> check_desktop_update(Result<UpdaterConfiguration> const& configuration)
{
    if (!configuration)
        return fail(configuration.error());
    auto release = TRY(check_for_release(*configuration, APPLICATION_VERSION));
    if (!release)
        return std::nullopt;
    if (!update_address_fingerprint(release->url, configuration->host))
        return fail(std::string(UNEXPECTED_ADDRESS));
    return std::move(release->version);
}

Result<void> install_desktop_update(
    Result<UpdaterConfiguration> const& configuration, std::string const& version)
{
    if (!configuration)
        return fail(configuration.error());

    auto release = TRY(check_for_release(*configuration, APPLICATION_VERSION));
    // Set whenever a release exists, since a refused address returns at once. The dereference
    // further down relies on this and on a missing release being turned away first.
    std::optional<std::string> fingerprint;
    if (release) {
        fingerprint = update_address_fingerprint(release->url, configuration->host);
        if (!fingerprint)
            return fail(std::string(UNEXPECTED_ADDRESS));
    }
    if (!release || release->version != version)
        return fail(std::string(VERSION_CHANGED));

    auto package = TRY(download_update_package(configuration->connection, release->url, *fingerprint));
    if (!verify_signed_release(
            configuration->public_key, release->signature, package.bytes(), release->version))
        return fail(std::string(SIGNATURE_NOT_VERIFIED));
    return install_on_blocking_thread(*configuration, *release, package);
}

} // namespace vellart
