// The native dialogs the page may open: open files, choose a folder, save a ZIP archive, and a message.
// Each answers through its `response` signal once the user dismisses it; the main loop keeps running.
#pragma once

#include <shell/shell_calls.h>

namespace vellart::shell {

struct OpenFilesOptions
{
    bool multiple;
    bool archive; // one filter, "ZIP and TAR archives"
};

enum class MessageKind
{
    Info,
    Warning,
    Error
};

// Answer: an array of paths, or null when cancelled.
void open_files_dialog(GtkWindow* parent, OpenFilesOptions options, ShellAnswer answer);
// Answer: the path, or null when cancelled.
void choose_folder_dialog(GtkWindow* parent, ShellAnswer answer);
// Answer: the path, or null when cancelled. Proposes "archive.zip".
void save_zip_dialog(GtkWindow* parent, ShellAnswer answer);
// Answer: null once dismissed.
void message_dialog(GtkWindow* parent, std::string const& title, std::string const& message, MessageKind kind,
    ShellAnswer answer);

} // namespace vellart::shell
