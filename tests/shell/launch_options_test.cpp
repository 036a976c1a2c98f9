/*
 * Feeds argument lists to parse_launch_options and checks either the parsed options or the start
 * of the error message. Each row of one table holds the arguments, whether the caller accepts the
 * automation switch, and the expected outcome. A row with a failure text skips the option checks,
 * since a failed result holds no options.
 */
#include <shell/launch_options.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellart::shell {
namespace {

    TEST(LaunchOptions, TakeOneFileTheVersionSwitchAndAutomationOnlyWhereAccepted)
    {
        struct Case
        {
            std::vector<char const*> arguments;
            AutomationSwitch automation;
            std::optional<std::string> file; // when the arguments are understood
            bool show_version;
            bool automated;
            char const* failure; // the start of the message otherwise
        };
        auto const accepted = AutomationSwitch::accepted;
        auto const refused = AutomationSwitch::refused;
        // What follows -- is a file name, so --version and -x.zip are no options there. The same
        // lone --automation passes or fails by the second column.
        for (auto const& [arguments, automation, file, show_version, automated, failure] :
            std::to_array<Case>({
                { {}, refused, std::nullopt, false, false, nullptr },
                { { "archive.zip" }, refused, "archive.zip", false, false, nullptr },
                { { "/home/u/a b.tar.gz" }, refused, "/home/u/a b.tar.gz", false, false, nullptr },
                { { "--version" }, refused, std::nullopt, true, false, nullptr },
                { { "--", "--version" }, refused, "--version", false, false, nullptr },
                { { "--", "-x.zip" }, refused, "-x.zip", false, false, nullptr },
                { { "--automation" }, accepted, std::nullopt, false, true, nullptr },
                { { "--automation", "a.zip" }, accepted, "a.zip", false, true, nullptr },
                { { "--automation" }, refused, std::nullopt, false, false,
                    "unknown option \"--automation\"" },
                { { "--help-gtk" }, refused, std::nullopt, false, false, "unknown option \"--help-gtk\"" },
                { { "a.zip", "b.zip" }, refused, std::nullopt, false, false, "one file at a time" },
                { { "" }, refused, std::nullopt, false, false, "an empty file name" },
            })) {
            auto const options = parse_launch_options(arguments, automation);
            // front() on an empty list is undefined, so the row without arguments gets a label of
            // its own.
            std::string const described = arguments.empty() ? "(none)" : arguments.front();
            if (failure != nullptr) {
                ASSERT_FALSE(options) << described;
                // Only the start is compared, so the rest of the message may change freely.
                EXPECT_TRUE(options.error().message().starts_with(failure)) << options.error().message();
                continue;
            }
            // ASSERT leaves the test here, because the lines below dereference options; the error
            // is read only when the check fails.
            ASSERT_TRUE(options) << described << ": " << options.error().message();
            EXPECT_EQ(options->file, file) << described;
            EXPECT_EQ(options->show_version, show_version) << described;
            EXPECT_EQ(options->automation, automated) << described;
        }
    }

} // namespace
} // namespace vellart::shell
