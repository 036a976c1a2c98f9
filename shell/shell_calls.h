// The calls the page may make of the shell itself, besides the commands of the command table: the
// application version, the native dialogs and the files handed to the application from outside. Nothing else
// of the shell is reachable from the page.
#pragma once

#include <commands/event_sink.h>
#include <commands/worker_pool.h>
#include <platform/result.h>

#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vellart::shell {

// Called exactly once, on the main thread, with the call's result or its message.
using ShellAnswer = std::function<void(Result<nlohmann::ordered_json>)>;

class OpenedFiles;

struct ShellServices
{
    GtkWindow* window;
    WorkerPool& workers;
    EventSink& events;
    OpenedFiles& opened_files;
};

// Main thread. May answer at once or later (a dialog answers once it is dismissed).
using ShellCallHandler
    = void (*)(nlohmann::json const& arguments, ShellServices& services, ShellAnswer&& answer);

struct ShellCall
{
    std::string_view name;
    ShellCallHandler handle;
};

ShellCall const* find_shell_call(std::string_view name);

} // namespace vellart::shell
