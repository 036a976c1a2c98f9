// The start document: the embedded page with its policy first in the head, where it governs every
// element after it, and the start listing last in it.
#include <shell/embedded_assets.h>
#include <shell/page_origin.h>
#include <shell/start_page.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vellart::shell {
namespace {

    // Runs both insertions through one table. A page without a head gives nullopt from either, so
    // a caller can tell that nothing was placed and does not get the page back unchanged.
    TEST(StartPage, ThePolicyComesFirstInTheHeadAndTheStartListingLast)
    {
        using Placing = std::optional<std::string> (*)(std::string_view page);
        // A lambda without captures converts to a plain function pointer, which lets a row name
        // the insertion it tests.
        Placing const policy
            = [](std::string_view page) { return with_policy_element(page, "script-src 'self'"); };
        // "[E]" stands for the listing element: the insertion places any text just before
        // "</head>" without looking into it.
        Placing const listing = [](std::string_view page) { return with_start_listing(page, "[E]"); };
        struct Case
        {
            Placing place;
            char const* page;
            std::optional<std::string> expected;
        };
        for (auto const& [place, page, expected] : std::to_array<Case>({
                 { policy, "<html><head><script src=a.js></script></head></html>",
                     R"(<html><head><meta http-equiv="Content-Security-Policy" content="script-src 'self'">)"
                     "<script src=a.js></script></head></html>" },
                 { policy, "<html><body></body></html>", std::nullopt },
                 { listing, "<html><head><title>V</title></head><body></body></html>",
                     "<html><head><title>V</title>[E]</head><body></body></html>" },
                 { listing, "<html><body></body></html>", std::nullopt },
             }))
            EXPECT_EQ(place(page), expected) << page;
    }

    // Repeats the order check on the real embedded page, whose head comes from the front end's
    // build and not from this test.
    TEST(StartPage, TheEmbeddedPageCarriesThePolicyBeforeItsFirstScriptOrStyle)
    {
        auto const page = decompress_asset(*find_embedded_asset(START_FILE));
        ASSERT_TRUE(page.has_value());
        auto const document = with_policy_element(*page, CONTENT_SECURITY_POLICY);
        ASSERT_TRUE(document.has_value());
        // Searches for the complete element, closing quote included, so a policy that was cut
        // short or altered on its way in is not found.
        auto const policy = document->find(R"(<meta http-equiv="Content-Security-Policy" content=")"
            + std::string(CONTENT_SECURITY_POLICY) + "\">");
        ASSERT_NE(policy, std::string::npos);
        // A tag the page does not contain gives npos, the largest value, and so passes: the rule
        // concerns just the tags that are there.
        for (auto const* governed : { "<script", "<link", "<style" })
            EXPECT_GT(document->find(governed), policy) << governed;
    }

} // namespace
} // namespace vellart::shell
