#pragma once

#include <QString>

#include <vector>

// What the desktop session lets the program do, as facts the program tells the user from: the
// notice on the first start in such a session, the log, the self-test and the settings read it.
// A service of the host (Host::current().services().service<SessionAbilities>()). A desktop that limits
// nothing (X11, the simulated one) is `limited == false`, and then everything is allowed; a
// Wayland session is limited and has a row per thing it allows or forbids, with the means or the
// reason.
class SessionAbilities {
public:
    enum class Ability {
        clipboardHistory,  // recording other programs' copies
        paste,  // keys sent to the front application
        capture,  // images of the whole screen
        shortcuts,  // global shortcuts
        windowSnapping,  // moving and sizing other programs' windows
        keyHabits,  // keys the program did not bind: double Control, the Win and Alt habits
        remapping,  // changing other programs' keys and the mouse's wheel and buttons
        displayModes,  // reading and setting the displays' modes (size, scale, refresh rate)
    };

    // Why a row is as it is.
    enum class Reason {
        supported,  // allowed, through `means`
        desktopBinding,  // allowed: the desktop's own keyboard settings run the program's command lines
        noProtocol,  // the compositor offers nothing for it (`means` names what would do)
        notConnected,  // the program's client for `means` has not connected (the compositor may offer it)
        forbidden,  // Wayland lets no program do it
        desktopSettings,  // the program leaves it to the desktop's own settings on this session
    };

    // How the desktop binds a key to a command.
    enum class Binding {
        none,  // not known: the command is shown alone
        sway,  // a `bindsym` line in sway's configuration
        kde,  // System Settings → Shortcuts
        gnome,  // Settings → Keyboard → Custom Shortcuts
    };

    struct Row {
        Ability ability = Ability::clipboardHistory;
        bool allowed = true;
        Reason reason = Reason::supported;
        // The protocol or portal by its own name ("wlr-data-control", "Screenshot portal").
        QString means;
        bool operator==(const Row&) const = default;
    };

    bool limited = false;
    // The session as the user knows it, in no language: "Wayland (sway)".
    QString sessionName;
    // The same session kind asks once: "wayland-wlroots".
    QString noticeKey;
    std::vector<Row> rows;
    Binding binding = Binding::none;

    // Whether the session allows it: always where it is not limited; a limited session allows
    // only what one of its rows allows.
    bool allows(Ability ability) const;
    // The row of `ability`, or none.
    const Row* row(Ability ability) const;

    bool operator==(const SessionAbilities&) const = default;
};
