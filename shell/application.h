// The desktop application: builds the shell around the command table and runs its event loop on the
// calling (main) thread until the window closes. The only entry point of shell/ for shell/main.cpp.
#pragma once

#include <commands/file_activity.h>
#include <platform/result.h>

namespace vellart::shell {

// Reads the launch options (none in a release build), opens window "main" with the embedded page and
// returns once the window has closed. Fails with the shell's error text when it cannot start.
Result<void> run_application(int argc, char** argv, FileActivity& file_activity);

} // namespace vellart::shell
