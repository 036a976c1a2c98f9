// Files dropped on the window reach the page as the event "vellart-file-drop" with {"paths": [...]}.
// GTK hands the web view the dragged URIs while the drag moves over it; they are kept for that drag alone
// and sent when it is dropped (the page's own drop event carries no paths). WebKit still delivers the DOM
// events.
#pragma once

#include <commands/event_sink.h>
#include <shell/dragged_paths.h>

#include <webkit2/webkit2.h>

#include <string_view>

namespace vellart::shell {

inline constexpr std::string_view FILE_DROP_EVENT = "vellart-file-drop";

class FileDrops
{
public:
    explicit FileDrops(EventSink& events);
    ~FileDrops();
    FileDrops(FileDrops const&) = delete;
    FileDrops& operator=(FileDrops const&) = delete;

    // Main thread. The object must outlive the view.
    void attach(WebKitWebView* view);

private:
    void cancel_pending_leave();

    EventSink& m_events;
    DraggedPaths m_paths;
    // The idle source that forgets the paths after a leave (0: none).
    guint m_pending_leave = 0;
};

} // namespace vellart::shell
