/*
 * Lower-cases UTF-8 by way of ICU's UTF-16 string, under the root locale so that no language's
 * special rules apply.
 */
#include <platform/lower_case.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vellart {

std::string to_lower_full_unicode(std::string_view utf8)
{
    auto text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    std::string lower;
    text.toUTF8String(lower);
    return lower;
}

} // namespace vellart
