#pragma once

class QMenuBar;

// The program's main menu: Edit (undo, redo, cut, copy, paste, select all, sent to the widget with
// the focus) and Window (close the active window). Linux shows no menu bar for a program without a
// main window, so the menu's actions are also made active in every window of the program. Main
// thread.
namespace MainMenu {

// Builds the menu (replacing one installed before) and returns its bar, a parentless one that a
// desktop with a global menu shows.
QMenuBar* install();

} // namespace MainMenu
