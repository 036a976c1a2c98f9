/*
 * A first-in, first-out queue of paths: `add` announces a stored path with an empty event, and
 * `take` hands out the oldest.
 */
#include <shell/opened_files.h>

#include <cstdio>

namespace vellart::shell {

OpenedFiles::OpenedFiles(EventSink& events)
    : m_events(events)
{
}

void OpenedFiles::add(std::string path)
{
    if (m_waiting.size() >= WAITING_LIMIT) {
        std::fprintf(stderr, "vellart: too many files waiting to be opened; dropped one\n");
        return;
    }
    // Stored before the event, so a listener that calls `take` finds it.
    m_waiting.push_back(std::move(path));
    m_events.emit(FILE_OPENED_EVENT, nlohmann::ordered_json::object());
}

std::optional<std::string> OpenedFiles::take()
{
    if (m_waiting.empty())
        return std::nullopt;
    auto path = std::move(m_waiting.front());
    m_waiting.pop_front();
    return path;
}

} // namespace vellart::shell
