#include <platform/files.h>
#include <platform/folders.h>
#include <platform/processes.h>
#include <update/minisign.h>
#include <update/package_installer.h>

#include <filesystem>
#include <system_error>

namespace vellart {

namespace {

    constexpr std::string_view INSTALLER_ARGUMENT = "--passive";
    constexpr std::string_view FOLDER_PREFIX = ".vellart-update-";
    constexpr std::string_view PACKAGE_NAME = "vellart-installer";

    Result<std::string> temporary_folder()
    {
        std::error_code error;
        auto folder = std::filesystem::temp_directory_path(error);
        if (error)
            return fail(error.message());
        return folder.string();
    }

} // namespace

Result<void> install_update_package(
    UpdaterConfiguration const& configuration, OfferedRelease const& release, PackageBuffer const& package)
{
    if (!verify_signed_release(configuration.public_key, release.signature, package.bytes(), release.version))
        return fail("the package's signature did not verify");

    // The folder is private (0700, random name) and removes itself with the package on every failure.
    auto folder = TRY(TemporaryFolder::create_in(TRY(temporary_folder()), std::string(FOLDER_PREFIX)));
    auto path = folder.path() + "/" + std::string(PACKAGE_NAME);
    {
        auto file = TRY(create_exclusive(path, 0600));
        TRY(write_all(file.get(), package.bytes()));
        TRY(sync_file(file.get()));
        TRY(make_owner_executable(file.get()));
    } // closed before it is executed: a file open for writing cannot be run
    TRY(start_detached_process(path, { std::string(INSTALLER_ARGUMENT) }));

    // The installer now owns its package and replaces and restarts the application.
    folder.keep();
    end_process_now(0);
}

} // namespace vellart
