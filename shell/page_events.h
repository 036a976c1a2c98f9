// Events from the back end to the page: any thread emits, the main thread evaluates the delivery
// script in the page, which calls the listeners registered through `__VELLART__.listen`.
#pragma once

#include <commands/event_sink.h>

#include <webkit2/webkit2.h>

namespace vellart::shell {

class PageEventSink final : public EventSink
{
public:
    PageEventSink();
    ~PageEventSink() override;
    PageEventSink(PageEventSink const&) = delete;
    PageEventSink& operator=(PageEventSink const&) = delete;

    // Main thread, once, before the page loads. Events emitted before then are dropped.
    void attach(WebKitWebView* view);

    void emit(std::string_view event, nlohmann::ordered_json const& payload) noexcept override;

private:
    // Weak: an event that arrives after the view has gone is dropped.
    GWeakRef m_view {};
};

} // namespace vellart::shell
