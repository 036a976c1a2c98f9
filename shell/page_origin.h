// Where the page comes from and what it may do: the application's own origin, the IPC channel it calls,
// and the Content-Security-Policy sent with every file of the page (and inside the start document).
#pragma once

#include <string_view>

namespace vellart::shell {

inline constexpr std::string_view ASSET_SCHEME = "app";
inline constexpr std::string_view IPC_SCHEME = "ipc";
inline constexpr std::string_view PAGE_HOST = "localhost";
inline constexpr std::string_view PAGE_ORIGIN = "app://localhost";
inline constexpr std::string_view START_PAGE = "app://localhost/index.html";
inline constexpr std::string_view START_FILE = "index.html";

// connect-src names only the custom scheme this shell serves the IPC channel on (this shell has no
// loopback HTTP form of the channel, so no http: source is allowed). The page may not be framed by
// anyone and may not submit forms anywhere.
inline constexpr std::string_view CONTENT_SECURITY_POLICY
    = "default-src 'self'; base-uri 'self'; object-src 'none'; img-src 'self' asset: data:; font-src 'self' "
      "data:; style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src ipc:; frame-ancestors 'none'; "
      "form-action 'none'";

// The policy also travels as the content of a <meta> element (start_page.h), written there as it is.
static_assert(CONTENT_SECURITY_POLICY.find_first_of("\"<>&") == std::string_view::npos);

// True for the URIs of the application's own page (scheme "app", host "localhost", no port or user).
bool is_page_uri(char const* uri);

} // namespace vellart::shell
