/*
 * Holds the journal's JSON form to one sample record and its exact text: writing the record must
 * give that text byte for byte, and reading the text must give an equal record. Reading is looser
 * than writing, as key order, white space and unknown keys don't matter, but a missing, repeated
 * or mistyped known key is refused. Most refusal cases replace one fragment of the sample, so that
 * fragment alone can be the cause.
 */
#include <sftp/transfer/journal.h>

#include <gtest/gtest.h>

using namespace vellart;

namespace {

Journal sample_journal()
{
    // The quotes in the local path need escaping in JSON, the remote path has a character outside
    // ASCII, and the byte count is 2^64 - 1, the largest an unsigned 64-bit field holds.
    return Journal {
        Binding { Direction::Download, "/home/a/report \"final\".pdf", "docs/r\u00e9port.pdf", "example.org",
            2222, "alice", "SHA256:abc", Overwrite::Yes },
        "5b0c1f52-3f6e-4d1b-9a57-2c8e1f0d4a6b",
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
        18446744073709551615ULL,
        false,
    };
}

constexpr char const* SAMPLE_TEXT
    = R"({"binding":{"direction":"Download","local":"/home/a/report \"final\".pdf","remote":"docs/r)"
      "\u00e9"
      R"(port.pdf","host":"example.org","port":2222,"user":"alice","pin":"SHA256:abc","overwrite":true},)"
      R"("partial_id":"5b0c1f52-3f6e-4d1b-9a57-2c8e1f0d4a6b",)"
      R"("digest":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",)"
      R"("bytes":18446744073709551615,"publishing":false})";

// The sample with one piece of text replaced, to make each broken variant from a known-good one.
std::string sample_with(std::string const& from, std::string const& to)
{
    // Replaces the first match only. If the fragment isn't in the sample, the check fails and
    // replace() then throws for the position npos, so an outdated case can't pass unnoticed.
    std::string text = SAMPLE_TEXT;
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

} // namespace

TEST(Journal, IsWrittenAsCompactJsonWithKeysInTheirFixedOrder)
{
    auto text = serialise_journal(sample_journal());
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, SAMPLE_TEXT);
    auto read_back = parse_journal(*text);
    ASSERT_TRUE(read_back) << read_back.error().message();
    EXPECT_EQ(*read_back, sample_journal());
}

TEST(Journal, ReadsKeysInAnyOrderWithWhiteSpaceAndIgnoresUnknownKeys)
{
    // Unknown keys stand at both levels, "extra" with nested values that must be skipped whole and
    // "note" inside the binding. Port 65535 and 0 bytes are the ends of their ranges.
    auto text = std::string(" \n{ \"publishing\" : true, \"extra\": {\"a\": [1, {\"b\": null}]},\n")
        + "\"bytes\": 0, \"digest\": \"d\", \"partial_id\": \"p\", \"binding\": {\"overwrite\": false, "
        + "\"pin\": \"\", \"user\": \"u\", \"port\": 65535, \"host\": \"h\", \"remote\": \"r\", "
        + "\"local\": \"/l\", \"direction\": \"Upload\", \"note\": 1} }\t\r\n";
    auto journal = parse_journal(text);
    ASSERT_TRUE(journal) << journal.error().message();
    EXPECT_EQ(
        journal->binding, (Binding { Direction::Upload, "/l", "r", "h", 65535, "u", "", Overwrite::No }));
    EXPECT_TRUE(journal->publishing);
    EXPECT_EQ(journal->bytes, 0U);
}

TEST(Journal, RefusesMissingRepeatedAndMistypedKeysUnknownDirectionsAndTrailingText)
{
    struct Case
    {
        std::string text;
        char const* reason;
    };
    // The number cases sit just outside what is accepted: 18446744073709551616 is one above the
    // sample's count and 65536 one above the highest port. 1.0 is refused although its value is
    // whole.
    for (auto const& [text, reason] : std::to_array<Case>({
             { "{}", "empty object" },
             { "", "empty file" },
             { "[]", "not an object" },
             { sample_with(R"("publishing":false)", R"("publishing":false,"publishing":true)"),
                 "repeated key" },
             { sample_with(R"("user":"alice",)", R"("user":"alice","user":"bob",)"), "repeated nested key" },
             { sample_with(R"("bytes":18446744073709551615,)", ""), "missing bytes" },
             { sample_with(R"("pin":"SHA256:abc",)", ""), "missing pin" },
             { sample_with(R"("bytes":18446744073709551615)", R"("bytes":18446744073709551616)"),
                 "bytes too big" },
             { sample_with(R"("bytes":18446744073709551615)", R"("bytes":-1)"), "negative bytes" },
             { sample_with(R"("bytes":18446744073709551615)", R"("bytes":1.0)"), "fractional bytes" },
             { sample_with(R"("bytes":18446744073709551615)", R"("bytes":"1")"), "bytes as text" },
             { sample_with(R"("port":2222)", R"("port":65536)"), "port too big" },
             { sample_with(R"("overwrite":true)", R"("overwrite":1)"), "overwrite as number" },
             { sample_with(R"("publishing":false)", R"("publishing":null)"), "publishing null" },
             { sample_with(R"("direction":"Download")", R"("direction":"download")"), "lowercase direction" },
             { sample_with(R"("direction":"Download")", R"("direction":"Sideways")"), "unknown direction" },
             { std::string(SAMPLE_TEXT) + "x", "trailing text" },
             { std::string(SAMPLE_TEXT) + "{}", "second object" },
             { std::string(SAMPLE_TEXT).substr(0, 40), "truncated" },
         })) {
        auto journal = parse_journal(text);
        EXPECT_FALSE(journal) << reason;
        if (!journal) {
            EXPECT_FALSE(journal.error().message().empty()) << reason;
        }
    }
}

TEST(Journal, NamesTheRepeatedKeyInItsMessage)
{
    // The sample's own digest value now follows the second key, giving
    // "digest":"x","digest":"e3b0...", so the text is valid JSON apart from the repeat.
    auto journal = parse_journal(sample_with(R"("digest":)", R"("digest":"x","digest":)"));
    ASSERT_FALSE(journal);
    EXPECT_EQ(journal.error().message(), "journal names the key \"digest\" more than once");
}
