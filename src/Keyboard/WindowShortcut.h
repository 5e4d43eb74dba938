#pragma once

#include "Shared/Window/WindowLayoutKey.h"

// A keyboard command for the focused window, handed to the window snapper.
class WindowShortcut {
public:
    enum class Case { snap, moveToDisplay, stretchVertically };

    static WindowShortcut snap(WindowLayout::Key key) { return {Case::snap, key, false}; }
    // `left`: to the display on the left, else to the one on the right.
    static WindowShortcut moveToDisplay(bool left) { return {Case::moveToDisplay, WindowLayout::Key::left, left}; }
    static WindowShortcut stretchVertically() { return {Case::stretchVertically, WindowLayout::Key::left, false}; }

    Case kind() const { return m_case; }
    WindowLayout::Key key() const { return m_key; }
    bool left() const { return m_left; }

    bool operator==(const WindowShortcut&) const = default;

private:
    WindowShortcut(Case c, WindowLayout::Key key, bool left) : m_case(c), m_key(key), m_left(left) { }
    Case m_case;
    WindowLayout::Key m_key;  // snap only
    bool m_left;  // moveToDisplay only
};
