// The app:// scheme: serves the embedded front end from the application's own origin, every response
// with the Content-Security-Policy.
#pragma once

#include <webkit2/webkit2.h>

namespace vellart::shell {

// Main thread, before any page loads.
void register_asset_scheme(WebKitWebContext* context);

} // namespace vellart::shell
