#include <platform/default_file_mode.h>
#include <platform/os_error.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vellart {

namespace {

    constexpr mode_t ORDINARY_FILE_MODE = 0666;
    // Used only where the kernel does not report the umask (before Linux 4.7).
    constexpr mode_t USUAL_UMASK = 022;

    // The umask as /proc reports it. Setting and restoring it with umask() would change it for every
    // thread in between.
    mode_t current_umask()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("Umask:"))
                return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        return USUAL_UMASK;
    }

} // namespace

Result<void> give_default_file_mode(int fd)
{
    if (::fchmod(fd, ORDINARY_FILE_MODE & ~current_umask()) != 0)
        return fail(last_os_error());
    return {};
}

} // namespace vellart
