// The text conversions every platform shares. The lower-case table is ICU's full mapping (root locale):
// Linux computes it with ICU, Windows with the system's simple mapping plus its own fix-ups, and both
// must give exactly these results.
#include <platform/text.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vellart {
namespace {

    TEST(LowerCaseMapping, MatchesTheFullUnicodeMapping)
    {
        struct Case
        {
            char const* text;
            char const* lower;
        };
        for (auto const& [text, lower] : std::to_array<Case>({
                 { "README.TXT", "readme.txt" },
                 { "Ünïcödé ÀÉÎÕÜ", "ünïcödé àéîõü" },
                 { "ПРИВЕТ Ёж", "привет ёж" },
                 { "ԱՐԵՎ", "արեվ" },
                 // The letters whose full mapping is not the simple one.
                 { "İstanbul", "i\xCC\x87stanbul" },
                 { "DİYARBAKIR", "di\xCC\x87yarbakir" },
                 // Capital sigma: final after a cased letter unless a cased letter follows, skipping
                 // marks and in-word punctuation either side.
                 { "ΟΔΟΣ", "οδος" },
                 { "ΟΔΟΣ ΣΟΦΟΣ", "οδος σοφος" },
                 { "Σ", "σ" },
                 { "ΣΑ", "σα" },
                 { "1Σ", "1σ" },
                 { "ΑΣ1", "ας1" },
                 { "ΑΣ\xCC\x81", "ας\xCC\x81" },
                 { "Α\xCC\x81Σ", "α\xCC\x81ς" },
                 { "Α.Σ", "α.ς" },
                 { "ΑΣ'Α", "ασ'α" },
                 { "ΑΣ.txt", "ασ.txt" },
                 // Letters outside the basic plane, title case, compatibility and width forms.
                 { "𐐀𐐁", "𐐨𐐩" },
                 { "ǅ", "ǆ" },
                 { "\xE2\x84\xA6\xE2\x84\xAA", "ωk" }, // the ohm and kelvin signs
                 { "Ⅻ", "ⅻ" },
                 { "ＡＢＣ", "ａｂｃ" },
                 // Nothing to map.
                 { "ß ǆ 日本語 🙂", "ß ǆ 日本語 🙂" },
                 { "", "" },
             }))
            EXPECT_EQ(to_lower_full(text), lower) << '"' << text << '"';
    }

    TEST(ValidUtf8, ReplacesEachMaximalInvalidSubpart)
    {
        struct Case
        {
            std::string bytes;
            std::string repaired;
        };
        for (auto const& [bytes, repaired] : std::to_array<Case>({
                 { "plain", "plain" },
                 { "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82" },
                 // A truncated sequence is one subpart; the byte that cut it short starts anew.
                 { "a\xE2\x82z", "a\xEF\xBF\xBDz" },
                 { "\xF0\x9F\x99", "\xEF\xBF\xBD" },
                 // Bytes that never start a sequence, overlong forms and surrogates: one each.
                 { "\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
                 { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
                 { "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                 { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                 // Above U+10FFFF.
                 { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
                 { "\xF5", "\xEF\xBF\xBD" },
             })) {
            EXPECT_EQ(is_valid_utf8(bytes), bytes == repaired);
            EXPECT_EQ(to_valid_utf8(bytes), repaired);
        }
    }

} // namespace
} // namespace vellart
