// The successful answer of one command: a JSON value, JSON text already written (for results of many
// thousands of rows, where building a JSON tree first would cost more than listing the folder), or a
// listing's rows, written when the answer's form is known.
#pragma once

#include <listing/file_entry.h>
#include <platform/result.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vellart {

class CommandAnswer
{
public:
    // Implicit: the work of most commands simply returns its JSON value.
    CommandAnswer(nlohmann::ordered_json value)
        : m_answer(std::move(value))
    {
    }

    // `json_text` must be one complete, valid JSON value.
    static CommandAnswer from_serialised(std::string json_text)
    {
        CommandAnswer answer(nullptr);
        answer.m_answer = Serialised { std::move(json_text) };
        return answer;
    }

    // A listing's rows; their names and paths must be valid UTF-8.
    static CommandAnswer from_rows(std::vector<FileEntry> rows)
    {
        CommandAnswer answer(nullptr);
        answer.m_answer = Rows { std::move(rows) };
        return answer;
    }

    // The answer as compact JSON text; fails with the encoder's description (for example on text
    // that is not valid UTF-8).
    Result<std::string> serialise() const&;
    Result<std::string> serialise() &&;

    // A listing's rows in the page's compact form (file_entry_json.h); nothing for any other answer,
    // or rows whose paths share no prefix.
    std::optional<std::string> page_rows_text() const;

private:
    struct Serialised
    {
        std::string text;
    };
    struct Rows
    {
        std::vector<FileEntry> rows;
    };
    std::variant<nlohmann::ordered_json, Serialised, Rows> m_answer;
};

} // namespace vellart
