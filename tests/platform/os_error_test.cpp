// System failures read "<the system's own description> (os error N)" on every platform.
#include "../support/wine.h"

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

} // namespace
} // namespace vellart
