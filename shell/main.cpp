// vellart: the desktop application. Creates the shared FileActivity, then runs the shell (window "main",
// the embedded page, the command table behind the IPC channel) until the window closes.
#include <commands/file_activity.h>
#include <platform/processes.h>
#include <shell/application.h>

#include <cstdio>
#include <exception>
#include <string>

namespace {

int stop_with(std::string const& shell_error)
{
    std::fprintf(stderr, "error while running Vellart: %s\n", shell_error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        vellart::ignore_broken_pipe_signal();
        vellart::FileActivity file_activity;
        auto result = vellart::shell::run_application(argc, argv, file_activity);
        if (!result)
            return stop_with(result.error().message());
        return 0;
    } catch (std::exception const& error) {
        return stop_with(error.what());
    }
}
