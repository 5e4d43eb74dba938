#pragma once

class QWidget;

// The windows attached to the clipboard panel (the lightbox and the hover card): frameless and
// translucent, never taking the keyboard and shown without activation, transient for the panel at
// its level plus `levelAbove`, moved by the panel's moves and hidden when the panel hides.
namespace ClipboardChildWindow {

// A new top-level window attached to `owner` (none: a free floating window). It deletes itself
// when the owner goes.
QWidget* create(QWidget* owner, int levelAbove);
// Makes the top-level `window` such a window.
void attach(QWidget* window, QWidget* owner, int levelAbove);

}  // namespace ClipboardChildWindow
