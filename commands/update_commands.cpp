// The boundary of "check_desktop_update" and "install_desktop_update". Both use the updater
// configuration this build was compiled with.
#include <commands/command_binders.h>
#include <commands/update_installation.h>
#include <update/desktop_update.h>

namespace vellart {

Result<CommandWork> bind_check_desktop_update(Arguments const&)
{
    return CommandWork([](CommandServices&) -> Result<nlohmann::ordered_json> {
        auto version = TRY(check_desktop_update(installed_updater_configuration()));
        return version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
    });
}

Result<CommandWork> bind_install_desktop_update(Arguments const& arguments)
{
    auto version = TRY(arguments.text("version"));
    return CommandWork([version = std::move(version)](
                           CommandServices& services) -> Result<nlohmann::ordered_json> {
        // A successful installation ends the process; an answer means it came back without doing so.
        TRY(install_update_holding_files(services.file_activity, installed_updater_configuration(), version));
        return nlohmann::ordered_json(nullptr);
    });
}

Result<void> install_update_holding_files(FileActivity& file_activity,
    Result<UpdaterConfiguration> const& configuration, std::string const& version)
{
    // Held until this function returns, on every path: no file operation can start meanwhile.
    auto hold = TRY(file_activity.try_begin_update());
    return install_desktop_update(configuration, version);
}

} // namespace vellart
