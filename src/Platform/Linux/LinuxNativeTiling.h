#pragma once

#include "Platform/SystemTiling.h"

#include <QString>

#include <functional>
#include <optional>

class Processes;

// The system's own edge tiling on a Linux desktop is the window manager's. Mutter (GNOME Shell)
// tiles a window dragged to a side or the top edge while its GSettings key "org.gnome.mutter
// edge-tiling" is on: both edge-drag settings read that key, switching off sets it to false, and
// its settings page is the control centre's multitasking page. Mutter has no tiling while a
// modifier is held during a drag. No other window manager the program knows tiles on an edge
// drag (openbox included): every setting reads off.
//
// The key is read and set through the `gsettings` tool, run without a shell and bounded in time;
// without the tool the desktop counts as not tiling.
class LinuxNativeTiling final : public SystemTiling {
public:
    struct Options {
        // The running window manager's name; absent when none announces itself.
        std::function<std::optional<QString>()> windowManagerName;
        Processes* processes = nullptr;
    };

    explicit LinuxNativeTiling(Options options);

    bool enabled(const QString& key) override;
    void disableDragTiling() override;
    void openSystemSettings() override;

private:
    bool mutterRuns() const;
    std::optional<QString> gsettings() const;

    Options m_options;
    mutable bool m_missingToolLogged = false;
};
