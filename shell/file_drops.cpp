#include <shell/file_drops.h>
#include <shell/file_uri.h>
#include <shell/glib_ptr.h>

namespace vellart::shell {

FileDrops::FileDrops(EventSink& events)
    : m_events(events)
{
}

FileDrops::~FileDrops()
{
    if (m_pending_leave != 0)
        g_source_remove(m_pending_leave);
}

void FileDrops::attach(WebKitWebView* view)
{
    // These handlers run before WebKit's own, which still sees every signal and the data.
    g_signal_connect(view, "drag-motion",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self) -> gboolean {
            auto& drops = *static_cast<FileDrops*>(self);
            drops.cancel_pending_leave();
            drops.m_paths.moved(context);
            return FALSE;
        }),
        this);
    g_signal_connect(view, "drag-data-received",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                        gpointer self) {
            auto& drops = *static_cast<FileDrops*>(self);
            gchar** uris = gtk_selection_data_get_uris(data);
            if (uris == nullptr) {
                // Another form of the same drag (text, HTML): the paths of its URI list, if any, stay.
                drops.m_paths.moved(context);
                return;
            }
            std::vector<std::string> paths;
            for (gchar** uri = uris; *uri != nullptr; ++uri) {
                // Only local files have paths; other URIs, and files of other hosts, are not files of
                // this computer.
                if (auto path = local_path_of_file_uri(*uri))
                    paths.push_back(std::move(*path));
            }
            g_strfreev(uris);
            drops.m_paths.received(context, std::move(paths));
        }),
        this);
    // GTK sends "drag-leave" also just before "drag-drop": the paths are forgotten only once the main loop
    // is idle again, unless the drop came first.
    g_signal_connect(view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer self) {
        auto& drops = *static_cast<FileDrops*>(self);
        drops.cancel_pending_leave();
        drops.m_pending_leave = g_idle_add(
            [](gpointer data) -> gboolean {
                auto& pending = *static_cast<FileDrops*>(data);
                pending.m_pending_leave = 0;
                pending.m_paths.left();
                return G_SOURCE_REMOVE;
            },
            self);
    }),
        this);
    // Returns FALSE so that WebKit goes on to deliver the drop to the page.
    g_signal_connect(view, "drag-drop",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) -> gboolean {
            auto& drops = *static_cast<FileDrops*>(self);
            drops.cancel_pending_leave();
            auto paths = drops.m_paths.take_for_drop();
            if (!paths.empty()) {
                nlohmann::ordered_json payload;
                payload["paths"] = std::move(paths);
                drops.m_events.emit(FILE_DROP_EVENT, payload);
            }
            return FALSE;
        }),
        this);
}

void FileDrops::cancel_pending_leave()
{
    if (m_pending_leave == 0)
        return;
    g_source_remove(m_pending_leave);
    m_pending_leave = 0;
}

} // namespace vellart::shell
