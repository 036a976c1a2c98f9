#include <platform/text.h>
#include <platform/utf8.h>

namespace vellart {

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t offset = 0; offset < bytes.size();)
        if (!next_code_point(bytes, offset))
            return false;
    return true;
}

std::string to_valid_utf8(std::string_view bytes)
{
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string repaired;
    repaired.reserve(bytes.size() + 8);
    for (std::size_t offset = 0; offset < bytes.size();) {
        auto start = offset;
        if (next_code_point(bytes, offset))
            repaired.append(bytes.substr(start, offset - start));
        else
            repaired += "\xEF\xBF\xBD";
    }
    return repaired;
}

} // namespace vellart
