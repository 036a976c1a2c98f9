#include <platform/command_line_win32.h>
#include <platform/os_error.h>
#include <platform/paths.h>
#include <platform/system_win32.h>

namespace vellart {

namespace {

    // One argument as the C runtime and CommandLineToArgvW read it back: quoted when it is empty or
    // holds white space or a quote; inside quotes, a quote is escaped with a backslash and the
    // backslashes before a quote (or before the closing quote) are doubled. Backslashes anywhere else
    // stand for themselves.
    std::wstring quoted_argument(std::wstring const& argument)
    {
        if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
            return argument;
        std::wstring quoted = L"\"";
        std::size_t backslashes = 0;
        for (wchar_t character : argument) {
            if (character == L'\\') {
                ++backslashes;
                continue;
            }
            quoted.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            quoted.push_back(character);
        }
        quoted.append(backslashes * 2, L'\\');
        quoted.push_back(L'"');
        return quoted;
    }

} // namespace

// The program's own name is read without escapes, up to the next quote, so a name with a quote (which
// no Windows file has) is refused.
Result<std::wstring> windows_command_line(
    std::string const& program, std::vector<std::string> const& arguments)
{
    if (program.find('"') != std::string::npos)
        return fail(os_error(ERROR_INVALID_NAME));
    std::wstring line = L"\"" + TRY(wide_text(program)) + L"\"";
    for (auto const& argument : arguments) {
        TRY(system_path(argument)); // a NUL would end the command line early
        line += L' ';
        line += quoted_argument(TRY(wide_text(argument)));
    }
    return line;
}

} // namespace vellart
