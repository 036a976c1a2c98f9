// The script the shell places into the page before any of the page's own scripts run: it defines the
// frozen `window.__VELLART__` bridge (invoke and listen) and the hidden function through which the
// shell delivers events.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vellart::shell {

std::string_view bridge_script();

// The script that hands one event to the page's listeners.
std::string event_delivery_script(std::string_view event, nlohmann::ordered_json const& payload);

} // namespace vellart::shell
