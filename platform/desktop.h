// The desktop around the application: handing a file to the program the user chose for its type.
#pragma once

#include <platform/result.h>

#include <string>

namespace vellart {

// Asks the desktop to open the file at the absolute path `path` with the user's default application
// for its type (xdg-open on Linux, the shell's "open" verb on Windows) and returns once that request
// has been handed over, without waiting for the application. The path travels as one argument, never
// through a shell. Fails with the system's description when the opener cannot be started.
Result<void> open_with_default_application(std::string const& path);

} // namespace vellart
