// The command boundary: the table of commands the page may call, and the dispatcher that binds a
// call's arguments, takes the FileActivity hold, locates the transfers folder and runs the work.
// Independent of any shell: the desktop shell and vellart-cmd both call `dispatch`.
#pragma once

#include <commands/arguments.h>
#include <commands/command_answer.h>
#include <commands/event_sink.h>
#include <commands/file_activity.h>
#include <commands/lasting_sessions.h>
#include <commands/sign_in_exchange.h>
#include <platform/result.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellart {

// What the work of one command may reach besides its own arguments.
struct CommandServices
{
    FileActivity& file_activity;
    EventSink& events;
    // The checkpoint folder, located before the work of the three transfer commands starts.
    std::optional<std::string> transfers_folder;
    // The window's lasting connections and the questions of a sign-in under way; none in a program
    // that runs one command (every SFTP command then opens and closes its own session).
    LastingSessions* lasting_sessions { nullptr };
    SignInExchange* sign_in { nullptr };

    // Where every SFTP command takes its session: the lasting connection of its profile, if any.
    SessionSource& sessions() const
    {
        return lasting_sessions != nullptr ? static_cast<SessionSource&>(*lasting_sessions) : own_sessions();
    }
};

// The bound work of one call: arguments are already decoded into the closure.
// Its lambda may return Result<nlohmann::ordered_json>: a JSON value converts to a CommandAnswer.
using CommandWork = std::function<Result<CommandAnswer>(CommandServices&)>;
using CommandBinder = Result<CommandWork> (*)(Arguments const&);

enum class FileHold
{
    None,
    Shared,
    Exclusive
};
enum class CommandThread
{
    Main,
    Worker
};

struct CommandSpec
{
    std::string_view name;
    CommandThread thread;
    FileHold hold;
    bool needs_transfers_folder;
    CommandBinder bind;
    // Every key the binder reads, with its presence; the binder may read no other (arguments.h).
    ArgumentKeys arguments;
};

std::span<CommandSpec const> command_table();
CommandSpec const* find_command(std::string_view name);

// What the host (shell or runner) provides to every call.
struct DispatchContext
{
    FileActivity& file_activity;
    EventSink& events;
    // Resolves the per-user data folder; its failure message is the command's answer.
    std::function<Result<std::string>()> data_folder;
    // Kept by the window for as long as it is open; a one-command program has none.
    LastingSessions* lasting_sessions { nullptr };
    SignInExchange* sign_in { nullptr };
};

// Runs one call to its end on the calling thread. The caller chooses the thread (see
// `CommandSpec::thread`).
Result<CommandAnswer> dispatch(
    std::string_view name, nlohmann::json const& arguments, DispatchContext& context);

} // namespace vellart
