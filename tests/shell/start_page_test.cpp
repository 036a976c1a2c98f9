// The start document: the embedded page with its policy first in the head, where it governs every
// element after it, and the start listing last in it; the fonts it preloads are those its style sheets
// use, asked for as they ask for them.
#include <shell/embedded_assets.h>
#include <shell/page_origin.h>
#include <shell/start_page.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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

    // The text between `open` and the next `close` at or after `from`, and where it ends.
    std::optional<std::pair<std::string_view, std::size_t>> between(
        std::string_view text, std::string_view open, std::string_view close, std::size_t from)
    {
        auto const start = text.find(open, from);
        if (start == std::string_view::npos)
            return std::nullopt;
        auto const end = text.find(close, start + open.size());
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::pair { text.substr(start + open.size(), end - start - open.size()), end };
    }

    std::string without_dot_slash(std::string_view path)
    {
        return std::string(path.starts_with("./") ? path.substr(2) : path);
    }

    // Each font file the embedded style sheets name, as a path from the page's folder.
    std::set<std::string> fonts_of_the_style_sheets()
    {
        std::set<std::string> fonts;
        for (auto const& asset : embedded_assets()) {
            if (!asset.path.ends_with(".css"))
                continue;
            auto const sheet = decompress_asset(asset);
            if (!sheet)
                continue;
            auto const folder = asset.path.substr(0, asset.path.rfind('/') + 1);
            for (auto found = between(*sheet, "url(", ")", 0); found;
                found = between(*sheet, "url(", ")", found->second)) {
                auto url = found->first;
                if (url.size() >= 2 && (url.front() == '"' || url.front() == '\''))
                    url = url.substr(1, url.size() - 2);
                if (url.ends_with(".woff2"))
                    fonts.insert(std::string(folder) + without_dot_slash(url));
            }
        }
        return fonts;
    }

    // A preload is only taken for the style sheet's request when it was made the same way: fonts are
    // always fetched in CORS mode. Another address, or a preload without it, is a second download.
    TEST(StartPage, PreloadsTheFontsItsStyleSheetsUseAsTheyAskForThem)
    {
        auto const page = decompress_asset(*find_embedded_asset(START_FILE));
        ASSERT_TRUE(page.has_value());
        std::set<std::string> preloaded;
        for (auto link = between(*page, "<link ", ">", 0); link;
            link = between(*page, "<link ", ">", link->second)) {
            auto const element = link->first;
            if (element.find(R"(rel="preload")") == std::string_view::npos
                || element.find(R"(as="font")") == std::string_view::npos)
                continue;
            EXPECT_NE(element.find("crossorigin"), std::string_view::npos) << element;
            if (auto const address = between(element, R"(href=")", "\"", 0))
                preloaded.insert(without_dot_slash(address->first));
        }
        auto const used = fonts_of_the_style_sheets();
        EXPECT_EQ(used.size(), 2U) << "Figtree and JetBrains Mono";
        EXPECT_EQ(preloaded, used);
    }

} // namespace
} // namespace vellart::shell
