/*
 * GLib decodes the URI and reports its host separately, so a foreign host is turned away only
 * after a successful parse.
 */
#include <shell/file_uri.h>
#include <shell/glib_ptr.h>

#include <glib.h>

namespace vellart::shell {

std::optional<std::string> local_path_of_file_uri(char const* uri)
{
    gchar* host = nullptr;
    GCharPtr path(g_filename_from_uri(uri, &host, nullptr));
    GCharPtr owned_host(host);
    if (!path || (owned_host && g_ascii_strcasecmp(owned_host.get(), "localhost") != 0))
        return std::nullopt;
    return std::string(path.get());
}

} // namespace vellart::shell
