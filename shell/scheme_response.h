// Finishing a custom-scheme request with a status, headers and a body held in memory.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellart::shell {

struct SchemeResponse
{
    guint status = 200;
    std::string_view content_type;
    std::string body;
    // Added to Content-Type, which WebKit reads from the header list once custom headers are set.
    std::vector<std::pair<std::string_view, std::string_view>> headers;
};

// Main thread.
void finish_request(WebKitURISchemeRequest* request, SchemeResponse response);

} // namespace vellart::shell
