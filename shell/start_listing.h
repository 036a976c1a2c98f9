// The home folder and its rows, read while the window starts and handed to the first page inside its
// document, so that the page draws its first frame with them instead of asking for them once its
// script runs. They come from the two calls the page would make ("local_home", then "list_local" of
// its answer) through the same dispatcher, in the same wire form.
#pragma once

#include <commands/commands.h>

#include <cstddef>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace vellart::shell {

// Rows whose JSON text is longer than this stay out of the document: the page asks for them as usual,
// compressed (compressed_answer.h), rather than the document growing by megabytes.
inline constexpr std::size_t MAX_START_LISTING_TEXT = std::size_t { 256 } * 1024;

// The element's id, which the page's bridge looks for (ui/src/bridge/startListing.ts).
inline constexpr std::string_view START_LISTING_ID = "vellart-start-listing";

// The data element that carries the listing: <script type="application/json" id=…>{"home": …,
// "rows": […]}</script>. A data block is never run, so the page's policy against inline scripts is
// untouched. Every "<" of the JSON text is written as \u003c (it can only stand inside a string), so
// no name can end the element or open a comment in it.
std::string start_listing_element(std::string_view home_json, std::string_view rows_json);

class StartListing
{
public:
    // Starts reading on a thread of its own; `context` must outlive this object.
    explicit StartListing(DispatchContext& context);
    // Waits until the reading has ended.
    ~StartListing() = default;
    StartListing(StartListing const&) = delete;
    StartListing& operator=(StartListing const&) = delete;

    // Main thread, as the window loads its start document (start_page.h). The listing's data element,
    // handed out once: nothing when the reading has not ended yet (the window never waits for it),
    // failed, or gave more than MAX_START_LISTING_TEXT, or when it was taken before (a page loaded
    // again asks for fresh rows). The page then asks as usual.
    std::optional<std::string> take_element();

private:
    std::future<std::optional<std::string>> m_element;
    bool m_asked = false;
};

} // namespace vellart::shell
