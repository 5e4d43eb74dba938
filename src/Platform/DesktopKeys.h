#pragma once

#include "Platform/EventFlags.h"

#include <QString>

#include <optional>

class HostServices;
class QKeyEvent;

namespace QtKeyMap {
struct MacKey;
}

// The desktop's words for the keys the user presses, and how its keyboard reports them. Every key
// hint, footer, menu text, tooltip and recorded shortcut is named through this one place. The
// simulated desktop is a Mac: modifier symbols glued to the key ("⇧⌘Z") and the Windows key named
// "Win". On Linux keys are named as its programs name them: "Ctrl+Shift+Z", "Alt+Tab", "Super+←".
//
// In the program's own windows (QtKeyMap) Command is the key Qt calls Control and Control the key Qt
// calls Meta; on a PC keyboard those are the Ctrl and the Super key. The session's event tap of a PC
// keyboard reads them the other way round (Control is Ctrl, Command is Super), so a global
// shortcut recorded from a key typed into the program's window is read as the tap reads it.
class DesktopKeys {
public:
    enum class Style { mac, pc };

    explicit DesktopKeys(Style style = Style::mac) : m_style(style) { }
    // The current host's: the one registered on it, a Mac's where none is.
    static const DesktopKeys& current();
    Style style() const { return m_style; }

    // A key of the program's own windows with its modifiers (Command, Shift, Option, Control as
    // QtKeyMap reads them), `key` being the key's name ("Z", "Enter", "←") or empty for the
    // modifiers alone: "⇧⌘Z" on a Mac, "Ctrl+Shift+Z" on a PC (modifiers in the order Ctrl, Super,
    // Alt, Shift).
    QString shortcut(EventFlags flags, const QString& key) const;
    // The name of the Windows key of a WinShortcut: "Win" on a Mac, "Super" on a PC.
    QString winKey() const;
    // The name of the key left of the Mac's Delete key, the one that deletes backwards: "⌫" on a
    // Mac, "Backspace" on a PC.
    QString backspaceKey() const;
    // A text that names keys the Mac way: runs of "⌃⌥⇧⌘" before a key's name or on their own
    // ("⇧⌘S", "按住 ⌘ 点击", "⌥ Option+V") and the Windows key ("Win+V", "Win + ←"). Unchanged
    // on a Mac; on a PC the same keys by their PC names, and alternatives that come out the same
    // ("Ctrl+O / ⌘O") named once.
    QString text(const QString& macText) const;
    // A text that says "Ctrl" for the Mac's Control key (the key Qt calls Meta in the program's own
    // windows): unchanged on a Mac, that key's name here ("Super") elsewhere.
    QString controlKeyText(const QString& macText) const;

    // Whether the keyboard engine carries the Windows habits into other applications: a Mac's
    // applications answer to ⌘, so its Ctrl combinations are remapped there. A PC desktop's
    // applications have those habits already; there the engines act only on the program's own
    // commands and leave every other application's keys as they are.
    bool remapsOtherApplications() const { return m_style == Style::mac; }

    // The key typed into the program's own window in the flags the session's event tap reads for
    // the same keys on this desktop: what a global shortcut recorded from it holds. Nothing for a
    // key the Mac keyboard does not have.
    std::optional<QtKeyMap::MacKey> sessionKey(const QKeyEvent& event) const;
    // The flags to post for the keys the session's event tap reads as `sessionFlags` (a global
    // shortcut's): the same on a Mac; on a PC keyboard the event stream posts Command with the Ctrl
    // key and Control with the Super key, so the two trade places.
    EventFlags postedFlags(EventFlags sessionFlags) const;

private:
    Style m_style;
};

// Makes `style` the names of keys on the host whose services these are; before anything has asked
// for them.
void registerDesktopKeys(HostServices& services, DesktopKeys::Style style);
