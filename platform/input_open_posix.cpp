/*
 * Opens input with O_NONBLOCK, and clears that flag in a separate call.
 */
#include <platform/input_open.h>
#include <platform/os_error.h>
#include <platform/system_path.h>

#include <fcntl.h>

namespace vellart {

Result<UniqueFd> open_for_reading_no_wait(std::string const& path)
{
    // O_NOCTTY keeps a terminal at `path` from becoming the controlling one.
    UniqueFd fd(::open(TRY(system_path(path)), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return fail(last_os_error());
    return fd;
}

Result<void> wait_on_reads(int fd)
{
    auto flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the status flags together, so the others are passed back.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(last_os_error());
    return {};
}

} // namespace vellart
