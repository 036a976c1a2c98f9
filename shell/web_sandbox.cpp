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

    // `text` with every control character shown as "?", for one line of this program's own output.
    std::string sanitized_line(std::string text)
    {
        for (auto& character : text)
            if (static_cast<unsigned char>(character) < 0x20 || character == 0x7f)
                character = '?';
        return text;
    }

    // Why the sandbox cannot run here, or nothing when it can: bubblewrap is asked to create the same
    // namespaces WebKit asks it for, around a program that does nothing.
    std::optional<std::string> reason_sandbox_cannot_run()
    {
        for (auto const* program : { BUBBLEWRAP, DBUS_PROXY })
            if (::access(program, X_OK) != 0)
                return std::string(program) + " is not installed";
        auto const end = run_to_end_reading_errors(BUBBLEWRAP,
            { "--ro-bind", "/", "/", "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-net",
                "--die-with-parent", "--", "/bin/true" });
        if (!end)
            return std::string(BUBBLEWRAP) + " could not be started: " + end.error().message();
        if (end->status == 0)
            return std::nullopt;
        // bubblewrap names the namespace or mount it was refused; that line is the reason a user can act on.
        auto reason = "this system does not let " + std::string(BUBBLEWRAP)
            + " create the namespaces it needs (it ended with status " + std::to_string(end->status);
        if (!end->first_error_line.empty())
            reason += ": " + sanitized_line(end->first_error_line);
        return reason + ")";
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
