/*
 * Walks the arguments once, collecting flags and at most one file, and stops at the first argument
 * it cannot accept.
 */
#include <shell/launch_options.h>

#include <string_view>

namespace vellart::shell {

Result<LaunchOptions> parse_launch_options(
    std::span<char const* const> arguments, AutomationSwitch automation)
{
    LaunchOptions options;
    bool only_files = false;
    for (std::string_view const argument : arguments) {
        // The order of these tests matters. After "--" everything is a file name, so "-- -a.zip"
        // opens "-a.zip", and a second "--" is itself the file. When automation is refused,
        // "--automation" falls through to the unknown options.
        if (!only_files && argument == "--")
            only_files = true;
        else if (!only_files && argument == "--version")
            options.show_version = true;
        else if (!only_files && argument == "--automation" && automation == AutomationSwitch::accepted)
            options.automation = true;
        else if (!only_files && argument.starts_with("-"))
            return fail(
                "unknown option \"" + std::string(argument) + "\" (usage: vellart [--version] [FILE])");
        else if (options.file)
            return fail("one file at a time (usage: vellart [--version] [FILE])");
        else if (argument.empty())
            return fail("an empty file name (usage: vellart [--version] [FILE])");
        else
            options.file = std::string(argument);
    }
    return options;
}

} // namespace vellart::shell
