#!/usr/bin/python3
# A GTK 4 program's open or save dialog, as GNOME's own applications show it, for the x11 tests:
#   gtk4_file_chooser.py open|save FOLDER|recent SHOWN [NAME]
# starts on FOLDER (or on the recent files), with NAME in a save dialog's name line, and writes the
# folder it shows to SHOWN each time it changes (a line "response N PATH" when it closes).
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

mode, start, shown = sys.argv[1], sys.argv[2], sys.argv[3]
name = sys.argv[4] if len(sys.argv) > 4 else ""
written = [None]


def write(text):
    with open(shown, "w", encoding="utf-8") as out:
        out.write(text)


def activate(app):
    main = Gtk.ApplicationWindow(application=app, title="GTK main window")
    main.set_default_size(640, 480)
    main.present()
    action = Gtk.FileChooserAction.OPEN if mode == "open" else Gtk.FileChooserAction.SAVE
    dialog = Gtk.FileChooserDialog(title="GTK file chooser", transient_for=main, action=action, modal=True)
    dialog.add_button("_Cancel", Gtk.ResponseType.CANCEL)
    dialog.add_button("_Open" if mode == "open" else "_Save", Gtk.ResponseType.OK)
    dialog.set_default_response(Gtk.ResponseType.OK)
    if start != "recent":
        dialog.set_current_folder(Gio.File.new_for_path(start))
    if name:
        dialog.set_current_name(name)

    # GTK 4's chooser tells no change of its folder: it is looked at every 50 ms.
    def look():
        folder = dialog.get_current_folder()
        path = folder.get_path() if folder else ""
        if path != written[0]:
            written[0] = path
            write(path or "")
        return True

    GLib.timeout_add(50, look)

    def respond(d, response):
        chosen = d.get_file()
        write("response %d %s" % (response, chosen.get_path() if chosen else ""))
        app.quit()

    dialog.connect("response", respond)
    dialog.present()


app = Gtk.Application(flags=Gio.ApplicationFlags.NON_UNIQUE)
app.connect("activate", activate)
app.run([])
