// The boundary of the commands that change the connected server's files from the Files view:
// "remote_home", "count_remote", "delete_remote", "rename_remote" and "create_remote_folder".
#include <commands/command_binders.h>
#include <commands/wire/folder_tally_json.h>
#include <platform/text.h>
#include <sftp/remote_changes.h>

namespace vellart {

// Binding only reads the arguments: a TRY that fails returns its error at once, so a bad request
// ends before any session is asked for. The network part waits in the returned work.
Result<CommandWork> bind_remote_home(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    return CommandWork([profile = std::move(profile)](CommandServices& services) -> Result<CommandAnswer> {
        // File names on a server need not be UTF-8, and nlohmann's default dump throws on a string
        // that is not, so the path goes through to_valid_utf8 before it becomes JSON.
        return nlohmann::ordered_json(to_valid_utf8(TRY(remote_home_path(profile, services.sessions()))));
    });
}

Result<CommandWork> bind_count_remote(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    auto path = TRY(arguments.text("path"));
    // The work owns its profile and path, so it does not depend on `arguments` once binding has
    // returned.
    return CommandWork([profile = std::move(profile), path = std::move(path)](
                           CommandServices& services) -> Result<CommandAnswer> {
        return to_json(TRY(count_remote_item(profile, path, services.sessions())));
    });
}

Result<CommandWork> bind_delete_remote(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    auto path = TRY(arguments.text("path"));
    return CommandWork([profile = std::move(profile), path = std::move(path)](
                           CommandServices& services) -> Result<CommandAnswer> {
        // The session source comes from the services the work is run with, not from binding time.
        return to_json(TRY(delete_remote_item(profile, path, services.sessions())));
    });
}

// With several arguments missing, the failure names the first in binding order: profile, then
// path, then newName.
Result<CommandWork> bind_rename_remote(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    auto path = TRY(arguments.text("path"));
    auto new_name = TRY(arguments.text("newName"));
    return CommandWork([profile = std::move(profile), path = std::move(path), new_name = std::move(new_name)](
                           CommandServices& services) -> Result<CommandAnswer> {
        return nlohmann::ordered_json(
            to_valid_utf8(TRY(rename_remote_item(profile, path, new_name, services.sessions()))));
    });
}

// `folder` and `name` travel separately down to create_remote_folder; no remote path is joined or
// checked at this level.
Result<CommandWork> bind_create_remote_folder(Arguments const& arguments)
{
    auto profile = TRY(arguments.profile("profile"));
    auto folder = TRY(arguments.text("folder"));
    auto name = TRY(arguments.text("name"));
    return CommandWork([profile = std::move(profile), folder = std::move(folder), name = std::move(name)](
                           CommandServices& services) -> Result<CommandAnswer> {
        return nlohmann::ordered_json(
            to_valid_utf8(TRY(create_remote_folder(profile, folder, name, services.sessions()))));
    });
}

} // namespace vellart
