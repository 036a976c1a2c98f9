// The document the window opens with. The web view gets it with its bytes, under the page's own
// address (webkit_web_view_load_bytes), instead of asking the app:// scheme for it: that spares the web
// process a round trip through the shell before it can parse anything, 40-60 ms of every start here.
// What the scheme sends as a header travels inside the document instead: the Content-Security-Policy,
// as a <meta> element at the very start of the head, before anything it governs. The page loaded again
// through the scheme (a navigation to START_PAGE) gets the same policy as a header.
#pragma once

#include <shell/start_listing.h>

#include <optional>
#include <string>
#include <string_view>

namespace vellart::shell {

// The page with `policy` as a <meta http-equiv="Content-Security-Policy"> element right after its
// <head>; nothing when the page has no <head>. The policy is placed as it is: it holds no character that
// would need escaping in an attribute (page_origin.h checks that at compile time).
std::optional<std::string> with_policy_element(std::string_view page, std::string_view policy);

// The page with `element` (start_listing.h) placed just before its </head>; nothing when the page has no
// </head>.
std::optional<std::string> with_start_listing(std::string_view page, std::string_view element);

// The embedded index.html with the page's policy and, when it is ready, the start listing
// (start_listing.h). Nothing when the embedded page is missing, damaged or has no head: the window
// then loads START_PAGE through the scheme.
std::optional<std::string> start_document(StartListing& start_listing);

} // namespace vellart::shell
