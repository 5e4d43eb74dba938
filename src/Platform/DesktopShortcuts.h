#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The desktop's own global shortcuts for the program's commands, where the desktop offers them to
// programs (the GlobalShortcuts portal on Wayland). A service of the host
// (Host::current().services().service<DesktopShortcuts>()); `bind` stays empty where the desktop offers none.
// Main thread.
struct DesktopShortcuts {
    struct Shortcut {
        QString id;  // stable: the desktop remembers the user's keys by it
        QString description;  // what the desktop shows the user
    };
    // A shortcut as the desktop bound it, with its keys in the desktop's words (empty: none yet).
    struct Bound {
        QString id;
        QString trigger;
    };
    using BindCompletion = std::function<void(std::optional<std::vector<Bound>> bound, QString why)>;

    // Asks the desktop to bind `shortcuts` (it may ask the user which keys); set by the host.
    std::function<void(std::vector<Shortcut> shortcuts, BindCompletion completion)> bind;
    // Called with a shortcut's id when the user presses its keys; set by the program.
    std::function<void(const QString& id)> activated;
};
