// The home listing carried in the first page's document: names from outside stay data, whatever they
// hold.
#include <shell/start_listing.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vellart::shell {
namespace {

    constexpr std::string_view OPENING = R"(<script type="application/json" id="vellart-start-listing">)";
    constexpr std::string_view CLOSING = "</script>";

    // Puts names that could close a script element or open a comment into the listing, then checks
    // both that the markup holds and that the names survive.
    TEST(StartListing, NamesFromOutsideNeitherEndTheElementNorOpenAnythingInIt)
    {
        auto rows = nlohmann::ordered_json::array();
        for (auto const* name : { "</script><script>document.title='broken'</script>", "<!--", "a</SCRIPT >b",
                 "<", "plain ü.txt" })
            rows.push_back({ { "name", name }, { "path", std::string("/home/ana/") + name } });

        // The home folder is passed as JSON text, with its own quotes, just as the rows are passed
        // already dumped.
        auto const element = start_listing_element(R"("/home/<ana>")", rows.dump());
        ASSERT_TRUE(element.starts_with(OPENING)) << element;
        ASSERT_TRUE(element.ends_with(CLOSING)) << element;
        auto const data = std::string_view(element).substr(
            OPENING.size(), element.size() - OPENING.size() - CLOSING.size());
        // Banning every '<' covers "</script>", "</SCRIPT >" and "<!--" at once, whatever their
        // case or spacing.
        EXPECT_EQ(data.find('<'), std::string_view::npos) << data;

        auto const parsed = nlohmann::ordered_json::parse(data);
        EXPECT_EQ(parsed.at("home"), "/home/<ana>");
        EXPECT_EQ(parsed.at("rows"), rows);
    }

} // namespace
} // namespace vellart::shell
