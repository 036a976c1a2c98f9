// The one window, "main": title, size, minimum size and position, and its web view, which may show
// only the application's own page and opens no other window.
#pragma once

#include <shell/rendering_path.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vellart::shell {

struct MainWindow
{
    GtkWidget* window; // owned by GTK until it is destroyed
    WebKitWebView* view; // owned by the window
};

inline constexpr int WINDOW_WIDTH = 1320;
inline constexpr int WINDOW_HEIGHT = 820;
inline constexpr int MINIMUM_WIDTH = 980;
inline constexpr int MINIMUM_HEIGHT = 680;

// Main thread. The window belongs to `application`, which ends once it is closed.
MainWindow create_main_window(GtkApplication* application, WebKitWebContext* context,
    WebKitUserContentManager* content, RenderingPath rendering, bool controlled_by_automation);

} // namespace vellart::shell
