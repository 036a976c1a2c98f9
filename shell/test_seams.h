// What end-to-end test builds add to the shell, and nothing in a release build: CMake compiles
// test_seams_release.cpp or test_seams_automation.cpp (VELLART_AUTOMATION). The release versions read no
// arguments, allow no automation, give no canned answers and add no calls.
#pragma once

#include <shell/launch_options.h>
#include <shell/shell_calls.h>

#include <webkit2/webkit2.h>

#include <optional>
#include <span>
#include <string>

namespace vellart::shell {

// Fails with the reason when the arguments are not understood (launch_options.h); only end-to-end
// builds take "--automation".
Result<LaunchOptions> read_launch_options(int argc, char** argv);

// Lets a WebDriver session drive `view`, which was created controlled by automation. Main thread.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window);

// The answer a test gave for a dialog call, instead of opening the dialog.
std::optional<nlohmann::ordered_json> canned_dialog_answer(std::string_view call);

// Calls only tests may make.
std::span<ShellCall const> test_shell_calls();

} // namespace vellart::shell
