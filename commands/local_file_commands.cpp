// The boundary of the commands that change local files from the Files view: "count_local",
// "delete_local", "rename_local", "create_local_folder", "open_local_file" and "open_local_folder".
#include <commands/command_binders.h>
#include <commands/wire/folder_tally_json.h>
#include <listing/local_changes.h>
#include <platform/desktop.h>
#include <platform/files.h>
#include <platform/paths.h>
#include <platform/text.h>

#include <algorithm>
#include <string_view>

namespace vellart {

Result<CommandWork> bind_count_local(Arguments const& arguments)
{
    auto path = TRY(arguments.text("path"));
    return CommandWork([path = std::move(path)](CommandServices&) -> Result<CommandAnswer> {
        return to_json(TRY(count_local_item(path)));
    });
}

Result<CommandWork> bind_delete_local(Arguments const& arguments)
{
    auto path = TRY(arguments.text("path"));
    return CommandWork([path = std::move(path)](CommandServices&) -> Result<CommandAnswer> {
        return to_json(TRY(delete_local_item(path)));
    });
}

Result<CommandWork> bind_rename_local(Arguments const& arguments)
{
    auto path = TRY(arguments.text("path"));
    auto new_name = TRY(arguments.text("newName"));
    return CommandWork(
        [path = std::move(path), new_name = std::move(new_name)](CommandServices&) -> Result<CommandAnswer> {
            return nlohmann::ordered_json(to_valid_utf8(TRY(rename_local_item(path, new_name))));
        });
}

Result<CommandWork> bind_create_local_folder(Arguments const& arguments)
{
    auto folder = TRY(arguments.text("folder"));
    auto name = TRY(arguments.text("name"));
    return CommandWork(
        [folder = std::move(folder), name = std::move(name)](CommandServices&) -> Result<CommandAnswer> {
            return nlohmann::ordered_json(to_valid_utf8(TRY(create_local_folder(folder, name))));
        });
}

namespace {

    // Whether the opener could take the file for something to run: any execute bit, or a desktop
    // launcher's name (.desktop), whatever its bits.
    bool is_program(std::string const& path, FileStatus const& status)
    {
        constexpr unsigned EXECUTE_BITS = 0111;
        constexpr std::string_view LAUNCHER = ".desktop";
        auto const name = final_component(path);
        bool const launcher = name.size() >= LAUNCHER.size()
            && std::ranges::equal(name.substr(name.size() - LAUNCHER.size()), LAUNCHER,
                [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
        return (status.permissions & EXECUTE_BITS) != 0 || launcher;
    }

    // What `path` names, before it is handed to the system's opener: only something of `kind` ("file"
    // or "folder" in the message) given by its full path, never a relative name that the opener would
    // resolve against its own folder.
    Result<FileStatus> existing_by_full_path(
        std::string const& path, FileStatus::Kind kind, std::string_view kind_name)
    {
        if (!is_absolute_path(path))
            return fail("\"" + path + "\" is not a full path.");
        auto status = TRY(status_following(path));
        if (!status)
            return fail("\"" + path + "\" no longer exists.");
        if (status->kind != kind)
            return fail("\"" + path + "\" is not a " + std::string(kind_name) + ".");
        return *status;
    }

} // namespace

Result<CommandWork> bind_open_local_file(Arguments const& arguments)
{
    auto path = TRY(arguments.text("path"));
    return CommandWork([path = std::move(path)](CommandServices&) -> Result<CommandAnswer> {
        // Only a regular file the user picked is handed over: never a folder or a device.
        auto status = TRY(existing_by_full_path(path, FileStatus::Kind::File, "file"));
        // A program or a desktop launcher (one a server sent, say) is never started from here: the
        // system's opener may run it rather than show it.
        if (is_program(path, status))
            return fail("Vellart does not start programs: open \"" + std::string(final_component(path))
                + "\" from your file manager if you trust it.");
        TRY(open_with_default_application(path));
        return nlohmann::ordered_json(nullptr);
    });
}

Result<CommandWork> bind_open_local_folder(Arguments const& arguments)
{
    auto path = TRY(arguments.text("path"));
    return CommandWork([path = std::move(path)](CommandServices&) -> Result<CommandAnswer> {
        // Shown in the system's file manager, the default application for folders.
        TRY(existing_by_full_path(path, FileStatus::Kind::Directory, "folder"));
        TRY(open_with_default_application(path));
        return nlohmann::ordered_json(nullptr);
    });
}

} // namespace vellart
