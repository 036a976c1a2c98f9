#include <platform/processes.h>
#include <shell/web_sandbox.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace vellart::shell {

namespace {

    // The programs WebKit starts its sandbox with (Debian builds it with these paths).
    constexpr char const* BUBBLEWRAP = "/usr/bin/bwrap";
    constexpr char const* DBUS_PROXY = "/usr/bin/xdg-dbus-proxy";

    // Why the sandbox cannot run here, or nothing when it can: bubblewrap is asked to create the same
    // namespaces WebKit asks it for, around a program that does nothing.
    std::optional<std::string> reason_sandbox_cannot_run()
    {
        for (auto const* program : { BUBBLEWRAP, DBUS_PROXY })
            if (::access(program, X_OK) != 0)
                return std::string(program) + " is not installed";
        auto const status = run_to_end(BUBBLEWRAP,
            { "--ro-bind", "/", "/", "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net",
                "--die-with-parent", "--", "/bin/true" });
        if (!status)
            return std::string(BUBBLEWRAP) + " could not be started: " + status.error().message();
        if (*status != 0)
            return "this system does not let " + std::string(BUBBLEWRAP)
                + " create the namespaces it needs (it ended with status " + std::to_string(*status) + ")";
        return std::nullopt;
    }

} // namespace

bool web_sandbox_can_run()
{
    auto const reason = reason_sandbox_cannot_run();
    if (reason)
        std::fprintf(stderr, "vellart: starting without the web content sandbox: %s\n", reason->c_str());
    return !reason;
}

void enable_web_sandbox(WebKitWebContext* context)
{
    webkit_web_context_set_sandbox_enabled(context, TRUE);
}

} // namespace vellart::shell
