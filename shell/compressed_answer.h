// Large answers cross into the page compressed. WebKit moves a custom-scheme body to the web process
// 8 KiB at a time, one main-loop turn and one message each, so a listing of many megabytes spends most of
// its way there in transit; its JSON text shrinks about tenfold. The page asks for compressed answers
// (it can only when it has DecompressionStream); a compressed answer carries DEFLATED_TYPE, or
// DEFLATED_ROWS_TYPE for a listing in its compact form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellart::shell {

// Answers shorter than this travel as they are: a few blocks cost less than compressing them.
inline constexpr std::size_t COMPRESS_FROM = std::size_t { 64 } * 1024;

// The content type of a compressed answer: the JSON text in the zlib format (RFC 1950), which the page
// reads back with DecompressionStream("deflate").
inline constexpr std::string_view DEFLATED_TYPE = "application/zlib";

// The content type of a large listing compressed as above in its compact form ({"prefix", "rows"},
// commands/wire/file_entry_json.h), from which the page rebuilds the records.
inline constexpr std::string_view DEFLATED_ROWS_TYPE = "application/vnd.vellart.rows+zlib";

// The query with which the page asks for compressed answers: ipc://localhost/<name>?answer=deflate.
inline constexpr std::string_view DEFLATE_QUERY = "answer=deflate";

// The text in the zlib format at the fastest level, or nothing when zlib fails.
std::optional<std::string> deflate_text(std::string_view text);

} // namespace vellart::shell
