// Where the back end's events leave for the page. The desktop shell posts them to the web view; the
// headless runner prints them. Fire-and-forget: emitting never fails and never blocks for long.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace vellart {

inline constexpr std::string_view TRANSFER_PROGRESS_EVENT = "vellart-transfer-progress";
// {"host": text, "port": number}: a lasting connection's sessions were gone and one is opened again.
inline constexpr std::string_view RECONNECTING_EVENT = "vellart-reconnecting";

class EventSink
{
public:
    virtual ~EventSink() = default;
    // May be called from any worker thread.
    virtual void emit(std::string_view event, nlohmann::ordered_json const& payload) noexcept = 0;
};

} // namespace vellart
