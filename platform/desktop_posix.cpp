#include <platform/desktop.h>
#include <platform/os_error.h>
#include <platform/paths.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

extern char** environ;

namespace vellart {

namespace {

    // The opener of the freedesktop.org desktops, from xdg-utils; a fixed place, never looked up
    // through PATH.
    constexpr std::array<char const*, 2> OPENER_PLACES { "/usr/bin/xdg-open", "/usr/local/bin/xdg-open" };

    char const* find_opener()
    {
        for (char const* place : OPENER_PLACES)
            if (::access(place, X_OK) == 0)
                return place;
        return nullptr;
    }

} // namespace

Result<void> open_with_default_application(std::string const& path)
{
    auto const* system_form = TRY(system_path(path));
    char const* opener = find_opener();
    if (opener == nullptr)
        return fail("No program to open files with is installed (xdg-open, from xdg-utils).");

    posix_spawn_file_actions_t actions {};
    posix_spawn_file_actions_init(&actions);
    int failed = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (failed == 0)
        failed = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (failed == 0)
        failed = posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (failed == 0)
        failed = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::array<char*, 3> argv { const_cast<char*>(opener), const_cast<char*>(system_form), nullptr };
    pid_t child = 0;
    if (failed == 0)
        failed = ::posix_spawn(&child, opener, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return fail(os_error_text(failed));

    // The opener may stay until the application it started ends (it does on a desktop it does not
    // know); a thread of its own waits for it so that it never lingers as a zombie.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return {};
}

} // namespace vellart
