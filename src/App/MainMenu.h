#pragma once

class QWidget;

// The program's main menu: Edit (undo, redo, cut, copy, paste, select all, sent to the widget with
// the focus) and Window (close the active window). Linux shows no menu bar for a program without a
// main window, so the menu's actions are also made active in every window of the program. Main
// thread.
namespace MainMenu {

// Builds the menu (replacing one installed before) and returns its holder: a parentless widget that
// is never shown, whose actions are the Edit and Window menus in that order. No menu bar: none
// would be shown for a parentless one on Linux, and making one loads every image format plugin
// for its overflow icon.
QWidget* install();

}  // namespace MainMenu
