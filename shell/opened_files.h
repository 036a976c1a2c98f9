// Files handed to the application from outside (its command line, or a later launch that passed its
// file to the window already open), waiting for the page to take them: the page asks with the shell
// call "shell:take_opened_file" when it starts and whenever FILE_OPENED_EVENT says one arrived. Main
// thread only. Bounded: a file beyond the first few waiting is dropped with a line on standard error.
#pragma once

#include <commands/event_sink.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vellart::shell {

inline constexpr std::string_view FILE_OPENED_EVENT = "vellart-file-opened";

class OpenedFiles
{
public:
    explicit OpenedFiles(EventSink& events);

    // Keeps `path` for the page and tells it one is waiting.
    void add(std::string path);

    // The oldest waiting file, once.
    std::optional<std::string> take();

private:
    static constexpr std::size_t WAITING_LIMIT = 8;
    EventSink& m_events;
    std::deque<std::string> m_waiting;
};

} // namespace vellart::shell
