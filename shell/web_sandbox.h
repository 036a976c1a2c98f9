// WebKit's web process sandbox: the page's process runs inside bubblewrap, with its own process, IPC,
// host name and network namespaces, talking to D-Bus only through xdg-dbus-proxy. Some systems forbid
// the namespaces it needs (restricted unprivileged user namespaces, many containers); there a sandboxed
// web process could not start at all, so the window starts without the sandbox and says so once.
#pragma once

#include <webkit2/webkit2.h>

namespace vellart::shell {

// Before the web context exists: whether the sandbox can run here. When it cannot, one line on standard
// error says why.
bool web_sandbox_can_run();

// Main thread, before any page loads.
void enable_web_sandbox(WebKitWebContext* context);

} // namespace vellart::shell
