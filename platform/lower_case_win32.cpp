#include <platform/lower_case.h>
#include <platform/utf8.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vellart {

namespace {

    constexpr char32_t CAPITAL_I_WITH_DOT = 0x0130;
    constexpr char32_t CAPITAL_SIGMA = 0x03A3;
    constexpr wchar_t SMALL_SIGMA = 0x03C3;
    constexpr wchar_t FINAL_SIGMA = 0x03C2;
    constexpr wchar_t COMBINING_DOT_ABOVE = 0x0307;

    void append_utf16(std::wstring& text, char32_t c)
    {
        if (c < 0x10000) {
            text += static_cast<wchar_t>(c);
        } else {
            c -= 0x10000;
            text += static_cast<wchar_t>(0xD800 + (c >> 10U));
            text += static_cast<wchar_t>(0xDC00 + (c & 0x3FFU));
        }
    }

    // The system's invariant lower-casing: Unicode's simple mapping, one code unit for one.
    std::wstring map_lower(std::wstring const& text)
    {
        if (text.empty())
            return text;
        constexpr DWORD FLAGS = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
        auto length = static_cast<int>(text.size());
        int needed = ::LCMapStringEx(
            LOCALE_NAME_INVARIANT, FLAGS, text.data(), length, nullptr, 0, nullptr, nullptr, 0);
        if (needed <= 0)
            return text;
        std::wstring lower(static_cast<std::size_t>(needed), L'\0');
        needed = ::LCMapStringEx(
            LOCALE_NAME_INVARIANT, FLAGS, text.data(), length, lower.data(), needed, nullptr, nullptr, 0);
        lower.resize(static_cast<std::size_t>(std::max(needed, 0)));
        return lower;
    }

    struct CharacterTypes
    {
        WORD ctype1 { 0 };
        WORD ctype3 { 0 };
    };

    CharacterTypes character_types(char32_t c)
    {
        std::wstring unit;
        append_utf16(unit, c);
        std::array<WORD, 2> ctype1 {};
        std::array<WORD, 2> ctype3 {};
        auto length = static_cast<int>(unit.size());
        ::GetStringTypeW(CT_CTYPE1, unit.data(), length, ctype1.data());
        ::GetStringTypeW(CT_CTYPE3, unit.data(), length, ctype3.data());
        return { ctype1[0], ctype3[0] };
    }

    // Unicode's "cased": upper- or lower-case letters, and letters that a case mapping changes (the
    // title-case ones).
    bool is_cased(char32_t c)
    {
        if ((character_types(c).ctype1 & (C1_UPPER | C1_LOWER)) != 0)
            return true;
        std::wstring text;
        append_utf16(text, c);
        return map_lower(text) != text;
    }

    // Unicode's "case-ignorable": marks, format characters, modifiers and the in-word punctuation
    // (apostrophes, full stop, colon, middle dot).
    bool is_case_ignorable(char32_t c)
    {
        constexpr auto IN_WORD = std::to_array<char32_t>({ 0x0027, 0x002E, 0x003A, 0x005E, 0x0060, 0x00A8,
            0x00AD, 0x00AF, 0x00B4, 0x00B7, 0x00B8, 0x0387, 0x2018, 0x2019, 0x2024, 0x2027, 0xFEFF });
        if (std::ranges::find(IN_WORD, c) != IN_WORD.end() || (c >= 0x200B && c <= 0x200F)
            || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064))
            return true;
        return (character_types(c).ctype3 & (C3_NONSPACING | C3_DIACRITIC)) != 0;
    }

    // Whether the capital sigma at `index` ends a word: a cased letter comes before it and none after
    // it, either side skipping case-ignorable characters.
    bool is_final_sigma(std::vector<char32_t> const& text, std::size_t index)
    {
        auto before = index;
        while (before > 0 && is_case_ignorable(text[before - 1]))
            --before;
        if (before == 0 || !is_cased(text[before - 1]))
            return false;
        auto after = index + 1;
        while (after < text.size() && is_case_ignorable(text[after]))
            ++after;
        return after == text.size() || !is_cased(text[after]);
    }

    std::string to_utf8(std::wstring const& text)
    {
        if (text.empty())
            return {};
        auto length = static_cast<int>(text.size());
        int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(std::max(needed, 0)), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
        return utf8;
    }

} // namespace

// The system's mapping is the simple one; the full mapping differs from it in two places, fixed up here:
// "İ" becomes "i" with a combining dot above, and a capital sigma that ends a word becomes the final
// sigma.
std::string to_lower_full_unicode(std::string_view utf8)
{
    std::vector<char32_t> code_points;
    for (std::size_t offset = 0; offset < utf8.size();)
        code_points.push_back(next_code_point(utf8, offset).value_or(0xFFFD));

    std::wstring lower;
    std::wstring run;
    auto flush = [&] {
        lower += map_lower(run);
        run.clear();
    };
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        auto c = code_points[i];
        if (c == CAPITAL_I_WITH_DOT) {
            flush();
            lower += L'i';
            lower += COMBINING_DOT_ABOVE;
        } else if (c == CAPITAL_SIGMA) {
            flush();
            lower += is_final_sigma(code_points, i) ? FINAL_SIGMA : SMALL_SIGMA;
        } else {
            append_utf16(run, c);
        }
    }
    flush();
    return to_utf8(lower);
}

} // namespace vellart
