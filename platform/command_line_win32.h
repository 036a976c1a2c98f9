// The command line CreateProcessW takes, quoted the way the C runtime and CommandLineToArgvW read it
// back. Only platform/processes_win32.cpp and the tests' process support use it.
#pragma once

#include <platform/result.h>

#include <string>
#include <vector>

namespace vellart {

// `program` (quoted, never escaped) and each of `arguments` (quoted when empty or holding white space or
// a quote). Fails with ERROR_INVALID_NAME's text for a program name with a quote, with the NUL message
// of `system_path` for an argument holding NUL, and for text that is not UTF-8.
Result<std::wstring> windows_command_line(
    std::string const& program, std::vector<std::string> const& arguments);

} // namespace vellart
