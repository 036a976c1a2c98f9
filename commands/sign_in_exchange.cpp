/*
 * Carries a server's sign-in questions to the page and blocks the signing-in thread until a reply,
 * a refusal or the time limit. `ask` and `answer` run on different threads and meet in the map of
 * rounds, under one mutex and one condition variable. The thread that adds a round is also the one
 * that removes it, which lets the destructor wait for an empty map.
 */
#include <commands/sign_in_exchange.h>

namespace vellart {

SignInExchange::SignInExchange(std::chrono::milliseconds answer_limit)
    : m_answer_limit(answer_limit)
{
}

SignInExchange::~SignInExchange()
{
    std::unique_lock lock(m_mutex);
    // Set before the wait below releases the mutex, so that no new round can join while the old
    // ones drain.
    m_closing = true;
    // A round already answered is left alone, so its answers still reach its thread.
    for (auto& [id, round] : m_rounds)
        if (!round.replied)
            round = Round { round.prompt_count, true, true, {} };
    m_replied.notify_all();
    m_replied.wait(lock, [this] { return m_rounds.empty(); });
}

SignInPrompter SignInExchange::prompter(EventSink& events)
{
    return [this, &events](SignInQuestions const& questions) { return ask(events, questions); };
}

Result<std::vector<std::string>> SignInExchange::ask(EventSink& events, SignInQuestions const& questions)
{
    std::string id;
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return fail("sign-in was cancelled");
        id = std::to_string(m_next_id++);
        // Registered before the event leaves, so that even an immediate answer finds its round.
        m_rounds.emplace(id, Round { questions.prompts.size(), false, false, {} });
    }

    nlohmann::ordered_json payload;
    payload["id"] = id;
    payload["name"] = questions.name;
    payload["instruction"] = questions.instruction;
    payload["prompts"] = nlohmann::ordered_json::array();
    for (auto const& prompt : questions.prompts)
        payload["prompts"].push_back({ { "text", prompt.text }, { "echo", prompt.echo } });
    // Emitted without the mutex held: `answer` needs it, perhaps before this call returns.
    events.emit(SIGN_IN_QUESTIONS_EVENT, payload);

    std::unique_lock lock(m_mutex);
    // The reference stays valid while other rounds come and go, because std::map does not move its
    // elements.
    auto& round = m_rounds.at(id);
    // The predicate is tested before sleeping, so an earlier reply is not missed, and wake-ups
    // meant for other rounds are ignored.
    m_replied.wait_for(lock, m_answer_limit, [&] { return round.replied; });
    auto reply = std::move(round);
    m_rounds.erase(id);
    m_replied.notify_all(); // the destructor waits for the rounds to go
    if (!reply.replied)
        return fail("no answer came in time");
    if (reply.declined)
        return fail("sign-in was cancelled");
    return std::move(reply.answers);
}

Result<void> SignInExchange::answer(std::string const& id, std::optional<std::vector<std::string>> answers)
{
    std::lock_guard lock(m_mutex);
    auto waiting = m_rounds.find(id);
    if (waiting == m_rounds.end() || waiting->second.replied)
        return fail("No sign-in question is waiting for this answer.");
    if (answers) {
        // A refused reply leaves the round waiting, so the page can answer the same id again. One
        // answer to two prompts is refused; an absent list skips these checks and declines.
        if (answers->size() != waiting->second.prompt_count)
            return fail("The server asked " + std::to_string(waiting->second.prompt_count) + " questions and "
                + std::to_string(answers->size()) + " answers came.");
        for (auto const& answer : *answers)
            if (answer.size() > MAX_SIGN_IN_TEXT_BYTES)
                return fail("An answer is longer than " + std::to_string(MAX_SIGN_IN_TEXT_BYTES) + " bytes.");
    }
    waiting->second.replied = true;
    waiting->second.declined = !answers;
    if (answers)
        waiting->second.answers = std::move(*answers);
    m_replied.notify_all();
    return {};
}

} // namespace vellart
