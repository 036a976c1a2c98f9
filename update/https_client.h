// The update layer's HTTPS client (libcurl): HTTPS addresses only, redirects never followed (a 3xx is
// handed back as the final status), a connection timeout and a limit on the whole request. A proxy named
// in the environment (https_proxy, no_proxy) is tunnelled through; TLS is still checked end to end with
// the update host. One GET at a time; blocks the calling thread.
#pragma once

#include <platform/result.h>
#include <update/updater_configuration.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vellart {

// The receiver of one response. Either callback stops the request by returning false.
struct HttpsResponseHandler
{
    // Once, when the final response's status line and headers have arrived and before any body byte is
    // read. `declared_length` is the Content-Length, when the response declares one.
    std::function<bool(long status, std::optional<std::uint64_t> declared_length)> on_response;
    // For each chunk of the body as it arrives.
    std::function<bool(std::span<std::byte const> chunk)> on_body;
};

enum class HttpsOutcome
{
    // The whole body arrived.
    Completed,
    // A handler returned false.
    Stopped,
    // The request failed before a response arrived: no connection, TLS failure, refused address, time out.
    NoResponse,
    // The response arrived but reading its body failed, the time limit included.
    BodyFailed,
};

class HttpsClient
{
public:
    // Fails (with libcurl's text) when no client can be created.
    static Result<HttpsClient> create(
        UpdateConnection const& connection, std::chrono::milliseconds time_limit);
    HttpsClient(HttpsClient&&) noexcept;
    HttpsClient& operator=(HttpsClient&&) noexcept;
    ~HttpsClient();

    HttpsOutcome get(std::string const& address, HttpsResponseHandler& handler);

private:
    struct State;
    explicit HttpsClient(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vellart
