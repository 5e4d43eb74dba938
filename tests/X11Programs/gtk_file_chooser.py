#!/usr/bin/python3
# A GTK 3 program's open or save dialog, as most Linux applications show it, for the x11 tests:
#   gtk_file_chooser.py open|save FOLDER|recent SHOWN [NAME]
# starts on FOLDER (or on the recent files), with NAME in a save dialog's name line, and writes the
# folder it shows to SHOWN each time it changes (a line "response N PATH" when it closes).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

mode, start, shown = sys.argv[1], sys.argv[2], sys.argv[3]
name = sys.argv[4] if len(sys.argv) > 4 else ""


def write(text):
    with open(shown, "w", encoding="utf-8") as out:
        out.write(text)


main = Gtk.Window(title="GTK main window")
main.set_default_size(640, 480)
main.show_all()
action = Gtk.FileChooserAction.OPEN if mode == "open" else Gtk.FileChooserAction.SAVE
dialog = Gtk.FileChooserDialog(title="GTK file chooser", transient_for=main, action=action)
dialog.add_buttons("_Cancel", Gtk.ResponseType.CANCEL, "_Open" if mode == "open" else "_Save", Gtk.ResponseType.OK)
dialog.set_default_response(Gtk.ResponseType.OK)
if start != "recent":
    dialog.set_current_folder(start)
if name:
    dialog.set_current_name(name)
dialog.connect("current-folder-changed", lambda d: write(d.get_current_folder() or ""))
response = dialog.run()
write("response %d %s" % (response, dialog.get_filename() or ""))
