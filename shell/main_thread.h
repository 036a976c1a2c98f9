// Handing work to the main thread, where GTK and WebKit may be called.
#pragma once

#include <functional>

namespace vellart::shell {

// Queues `task` on the main thread's event loop; from the main thread itself it runs at once. Any
// thread. A task still queued when the loop has stopped never runs.
void post_to_main_thread(std::function<void()> task);

} // namespace vellart::shell
