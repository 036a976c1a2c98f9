"""A small GTK window that offers the files named on its command line as a drag source (text/uri-list),
so that a test can drag real files onto the application with the X server's own pointer (xdotool).
With --text first, it offers the rest of its arguments as plain text instead (no URI list at all); with
--uris first, the rest of its arguments as they are, as the URI list (e.g. another computer's file).
It stands at the top-left corner of the screen and prints "ready" once it is shown."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

SIZE = (160, 80)


def main(arguments):
    text = arguments[0] == "--text" if arguments else False
    raw = arguments[0] == "--uris" if arguments else False
    paths = arguments[1:] if text or raw else arguments
    uris = [] if text else paths if raw else [GLib.filename_to_uri(path, None) for path in paths]
    window = Gtk.Window(title="drag source")
    window.set_decorated(False)
    window.set_default_size(*SIZE)
    window.move(0, 0)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    if text:
        area.drag_source_add_text_targets()
        area.connect("drag-data-get", lambda _widget, _context, data, _info, _time: data.set_text(" ".join(paths), -1))
    else:
        area.drag_source_add_uri_targets()
        area.connect("drag-data-get", lambda _widget, _context, data, _info, _time: data.set_uris(uris))

    def shown(*_):
        print("ready", flush=True)
        return False

    window.connect("map-event", shown)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1:])
