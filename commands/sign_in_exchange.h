// The questions a server asks while the window signs in, on their way to the page and back. The
// signing-in thread posts one round as the SIGN_IN_QUESTIONS_EVENT, under an id of its own, and waits;
// the page answers that id with "answer_sign_in" (or declines). The answers go to the waiting sign-in
// and nowhere else: they are never kept or logged.
#pragma once

#include <commands/event_sink.h>
#include <platform/result.h>
#include <sftp/sign_in_prompt.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellart {

// {"id": text, "name": text, "instruction": text, "prompts": [{"text": text, "echo": boolean}, ...]}
inline constexpr std::string_view SIGN_IN_QUESTIONS_EVENT = "vellart-sign-in-questions";

class SignInExchange
{
public:
    // A round nobody answers within `answer_limit` fails (servers give up on a sign-in after a few
    // minutes anyway).
    explicit SignInExchange(std::chrono::milliseconds answer_limit = std::chrono::minutes(5));
    // Declines every round still waiting and waits until they noticed.
    ~SignInExchange();
    SignInExchange(SignInExchange const&) = delete;
    SignInExchange& operator=(SignInExchange const&) = delete;

    // A prompter for one sign-in whose rounds leave through `events`; `events` and the exchange must
    // outlive it. Runs on the signing-in thread and blocks until the round is answered, declined or
    // timed out.
    SignInPrompter prompter(EventSink& events);

    // Hands the answers (none: the person declined) to the round waiting under `id`. Fails when no
    // round waits under it, or when the answers do not fit its questions.
    Result<void> answer(std::string const& id, std::optional<std::vector<std::string>> answers);

private:
    struct Round
    {
        std::size_t prompt_count;
        bool replied { false }; // set once
        bool declined { false };
        std::vector<std::string> answers;
    };

    Result<std::vector<std::string>> ask(EventSink& events, SignInQuestions const& questions);

    std::chrono::milliseconds m_answer_limit;
    std::mutex m_mutex;
    std::condition_variable m_replied;
    std::map<std::string, Round> m_rounds;
    std::uint64_t m_next_id { 1 };
    bool m_closing { false };
};

} // namespace vellart
