#include <commands/command_binders.h>
#include <commands/commands.h>

#include <array>

namespace vellart {

namespace {

    constexpr auto COMMANDS = std::to_array<CommandSpec>({
        { "list_local", CommandThread::Worker, FileHold::None, false, bind_list_local },
        { "local_home", CommandThread::Main, FileHold::None, false, bind_local_home },
        { "list_remote", CommandThread::Worker, FileHold::None, false, bind_list_remote },
        { "probe_host_key", CommandThread::Worker, FileHold::None, false, bind_probe_host_key },
        { "connect_server", CommandThread::Worker, FileHold::None, false, bind_connect_server },
        { "disconnect_server", CommandThread::Worker, FileHold::None, false, bind_disconnect_server },
        // Never blocks: it hands answers to a sign-in that waits on a worker.
        { "answer_sign_in", CommandThread::Main, FileHold::None, false, bind_answer_sign_in },
        { "upload_file", CommandThread::Worker, FileHold::Shared, true, bind_upload_file },
        { "download_file", CommandThread::Worker, FileHold::Shared, true, bind_download_file },
        { "discard_transfer", CommandThread::Worker, FileHold::Shared, true, bind_discard_transfer },
        { "inspect_archive", CommandThread::Worker, FileHold::None, false, bind_inspect_archive },
        { "create_zip", CommandThread::Worker, FileHold::Shared, false, bind_create_zip },
        { "extract_archive", CommandThread::Worker, FileHold::Shared, false, bind_extract_archive },
        { "check_desktop_update", CommandThread::Worker, FileHold::None, false, bind_check_desktop_update },
        // The installation takes its exclusive FileActivity hold itself, as its first step.
        { "install_desktop_update", CommandThread::Worker, FileHold::None, false,
            bind_install_desktop_update },
        { "remote_home", CommandThread::Worker, FileHold::None, false, bind_remote_home },
        { "count_local", CommandThread::Worker, FileHold::None, false, bind_count_local },
        { "count_remote", CommandThread::Worker, FileHold::None, false, bind_count_remote },
        { "delete_local", CommandThread::Worker, FileHold::Shared, false, bind_delete_local },
        { "delete_remote", CommandThread::Worker, FileHold::Shared, false, bind_delete_remote },
        { "rename_local", CommandThread::Worker, FileHold::Shared, false, bind_rename_local },
        { "rename_remote", CommandThread::Worker, FileHold::Shared, false, bind_rename_remote },
        { "create_local_folder", CommandThread::Worker, FileHold::Shared, false, bind_create_local_folder },
        { "create_remote_folder", CommandThread::Worker, FileHold::Shared, false, bind_create_remote_folder },
        { "open_local_file", CommandThread::Worker, FileHold::None, false, bind_open_local_file },
        { "plan_transfer", CommandThread::Worker, FileHold::None, false, bind_plan_transfer },
        { "transfer_batch", CommandThread::Worker, FileHold::Shared, true, bind_transfer_batch },
    });

    constexpr std::string_view TRANSFERS_FOLDER_NAME = "transfers";

} // namespace

std::span<CommandSpec const> command_table()
{
    return COMMANDS;
}

CommandSpec const* find_command(std::string_view name)
{
    for (auto const& command : COMMANDS)
        if (command.name == name)
            return &command;
    return nullptr;
}

Result<CommandAnswer> dispatch(
    std::string_view name, nlohmann::json const& arguments, DispatchContext& context)
{
    auto const* command = find_command(name);
    if (command == nullptr)
        return fail("Unknown command \"" + std::string(name) + "\".");

    Arguments bound_arguments(command->name, arguments);
    TRY(bound_arguments.check_is_object());
    auto work = TRY(command->bind(bound_arguments));

    std::optional<FileActivityGuard> hold;
    if (command->hold == FileHold::Shared)
        hold.emplace(TRY(context.file_activity.try_begin_file_operation()));
    else if (command->hold == FileHold::Exclusive)
        hold.emplace(TRY(context.file_activity.try_begin_update()));

    CommandServices services { context.file_activity, context.events, std::nullopt, context.lasting_sessions,
        context.sign_in };
    if (command->needs_transfers_folder) {
        auto data_folder = TRY(context.data_folder());
        services.transfers_folder = data_folder + "/" + std::string(TRANSFERS_FOLDER_NAME);
    }
    return work(services);
}

} // namespace vellart
