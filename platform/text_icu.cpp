#include <platform/text.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace vellart {

std::string to_lower_full(std::string_view utf8)
{
    // Most names are ASCII, whose full mapping is the ASCII one; skip ICU for them.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(utf8);
        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    auto text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    std::string lower;
    text.toUTF8String(lower);
    return lower;
}

} // namespace vellart
