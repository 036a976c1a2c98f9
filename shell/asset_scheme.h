// The app:// scheme: serves the embedded front end from the application's own origin, every response
// with the Content-Security-Policy. The first request for the page carries the start listing
// (start_listing.h) when it is ready.
#pragma once

#include <shell/start_listing.h>

#include <webkit2/webkit2.h>

namespace vellart::shell {

// Main thread, before any page loads. `start_listing` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, StartListing& start_listing);

} // namespace vellart::shell
