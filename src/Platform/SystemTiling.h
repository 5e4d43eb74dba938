#pragma once

#include <QString>

#include <optional>

// The system's own window tiling by edge drag, which competes with the program's window snapping:
// whether it is on (per setting), switching it off, and opening the system's page for it. Main
// thread only.
class SystemTiling {
public:
    // The installed host's, as Host::current().systemTiling() is, for code that uses this facility only.
    static SystemTiling& current();

    // The settings, as keys of the "com.apple.WindowManager" preference domain.
    static QString domain() { return QStringLiteral("com.apple.WindowManager"); }
    static QString edgeDragKey() { return QStringLiteral("EnableTilingByEdgeDrag"); }
    static QString topEdgeDragKey() { return QStringLiteral("EnableTopTilingByEdgeDrag"); }
    static QString optionAcceleratorKey() { return QStringLiteral("EnableTilingOptionAccelerator"); }

    virtual ~SystemTiling();

    virtual bool enabled(const QString& key) = 0;
    // Switches all three settings off, and the window manager's edge action with them.
    virtual void disableDragTiling() = 0;
    virtual void openSystemSettings() = 0;

    // A window manager's own action at the screen's edges while a window is dragged (switching
    // desktops, say), which competes with drag snapping without taking the drag over: drag
    // snapping goes on, and the settings show it as a conflict that disableDragTiling() ends.
    struct EdgeAction {
        QString windowManager;  // as it names itself
        QString setting;  // the setting that turns it on, and where it is kept
        // What it does: switch desktops when a dragged window rests at an edge, or pull a dragged
        // window against the screen's border.
        enum class Kind { switchesDesktop, snapsToBorder } kind = Kind::switchesDesktop;
        bool operator==(const EdgeAction&) const = default;
    };
    // The edge action that is on now; none where the desktop has none (the default).
    virtual std::optional<EdgeAction> edgeAction() { return std::nullopt; }
};
