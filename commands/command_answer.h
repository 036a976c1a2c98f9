// The successful answer of one command: a JSON value, or JSON text already written (for results of
// many thousands of rows, where building a JSON tree first would cost more than listing the folder).
#pragma once

#include <platform/result.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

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

    // The answer as compact JSON text; fails with the encoder's description (for example on text
    // that is not valid UTF-8).
    Result<std::string> serialise() const&;
    Result<std::string> serialise() &&;

private:
    struct Serialised
    {
        std::string text;
    };
    std::variant<nlohmann::ordered_json, Serialised> m_answer;
};

} // namespace vellart
