// The parts of the path seam that are the same on every platform.
#include <platform/paths.h>

namespace vellart {

Result<char const*> system_path(std::string const& path)
{
    if (path.find('\0') != std::string::npos)
        return fail(std::string(PATH_WITH_NUL_MESSAGE));
    return path.c_str();
}

} // namespace vellart
