// System failures read "<the system's own description> (os error N)" on every platform, and carry N.
#include "../support/sandbox.h"
#include "../support/wine.h"

#include <platform/files.h>
#include <platform/os_error.h>

#include <gtest/gtest.h>

#include <string>

namespace vellart {
namespace {

    TEST(OsErrorText, IsTheSystemsDescriptionFollowedByTheNumber)
    {
#ifdef _WIN32
        auto const expected_not_found = "The system cannot find the file specified. (os error 2)";
#else
        auto const expected_not_found = "No such file or directory (os error 2)";
#endif
        auto const not_found = os_error_text(os_errors::NOT_FOUND);
        ASSERT_TRUE(not_found.ends_with(" (os error 2)")) << not_found;
        auto const description = not_found.substr(0, not_found.size() - 13);
        EXPECT_FALSE(description.empty());
        EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos) << not_found;
        EXPECT_NE(description.back(), ' ') << not_found;
        // A number the system has no text for still shows the number.
        EXPECT_TRUE(os_error_text(987654).ends_with(" (os error 987654)")) << os_error_text(987654);

        // Wine words its messages in its own way ("File not found."): a run on real Windows must check
        // that the text is the system's own wording, exactly as FormatMessageW gives it, without its
        // trailing line break.
        if (testing::running_under_wine())
            GTEST_SKIP() << "Wine's system messages are worded differently";
        EXPECT_EQ(not_found, expected_not_found);
    }

    TEST(OsErrorCode, TheSeamsFailuresCarryTheSystemsNumberForCallersThatBranchOnTheCause)
    {
        testing::Sandbox sandbox;
        sandbox.write_file("file", "kept");
        auto taken = create_exclusive(sandbox / "file");
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().os_code(), os_errors::NAME_TAKEN);
        auto absent = open_for_reading(sandbox / "absent");
        ASSERT_FALSE(absent);
        EXPECT_EQ(absent.error().os_code(), os_errors::NOT_FOUND);
        EXPECT_EQ(os_error(os_errors::TIMED_OUT).os_code(), os_errors::TIMED_OUT);
        EXPECT_EQ(Error("not the system's").os_code(), std::nullopt);
    }

} // namespace
} // namespace vellart
