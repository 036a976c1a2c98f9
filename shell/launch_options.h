// What the application is started with: `vellart [--version] [FILE]`, and in end-to-end test builds
// also "--automation" (driven through WebDriver). FILE is an archive to inspect, as the desktop's
// "Open with" hands it over; GApplication makes it absolute (shell/application.cpp), and the page
// checks it like any path a user chooses.
#pragma once

#include <platform/result.h>

#include <optional>
#include <span>
#include <string>

namespace vellart::shell {

struct LaunchOptions
{
    bool automation = false; // driven through WebDriver
    bool show_version = false; // print the version and end
    std::optional<std::string> file {};
};

enum class AutomationSwitch
{
    refused,
    accepted,
};

// `arguments` without the program's name. Fails with the reason when they are not understood.
Result<LaunchOptions> parse_launch_options(
    std::span<char const* const> arguments, AutomationSwitch automation);

} // namespace vellart::shell
