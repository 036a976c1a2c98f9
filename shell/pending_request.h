// A custom-scheme request that another thread answers. The first answer moves the request on to the main
// thread, where it is finished and its last reference dropped (WebKit is touched only there); later
// answers find it gone and do nothing.
#pragma once

#include <shell/scheme_response.h>

#include <webkit2/webkit2.h>

#include <memory>

namespace vellart::shell {

class PendingRequest
{
public:
    // Main thread.
    explicit PendingRequest(WebKitURISchemeRequest* request);

    // Any thread, one at a time.
    void answer(SchemeResponse response);

private:
    std::shared_ptr<WebKitURISchemeRequest> m_request;
};

} // namespace vellart::shell
