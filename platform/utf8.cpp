#include <platform/utf8.h>

namespace vellart {

std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& offset)
{
    auto const lead = static_cast<unsigned char>(bytes[offset++]);
    if (lead < 0x80)
        return lead;
    // The well-formed sequences: the lead byte fixes how many continuation bytes follow and the range
    // of the first one (which excludes overlong forms, surrogates and values above U+10FFFF).
    int continuation = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
        value = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        value = lead & 0x0FU;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        value = lead & 0x07U;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < continuation; ++i) {
        if (offset >= bytes.size())
            return std::nullopt;
        auto const byte = static_cast<unsigned char>(bytes[offset]);
        if (byte < low || byte > high)
            return std::nullopt;
        value = (value << 6U) | (byte & 0x3FU);
        ++offset;
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

} // namespace vellart
