#include <platform/os_error.h>

#include <cerrno>
#include <cstring>

namespace vellart {

std::string os_error_text(int error_number)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    char const* text = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Error os_error(int error_number)
{
    return Error(os_error_text(error_number), error_number);
}

Error last_os_error()
{
    return os_error(errno);
}

} // namespace vellart
