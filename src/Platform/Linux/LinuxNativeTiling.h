#pragma once

#include "Platform/SystemTiling.h"

#include <QString>

#include <cstdint>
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
// Openbox has an edge action instead: a window held at a screen edge during a move for its
// `screenEdgeWarpTime` (milliseconds; 400 by default, 0 is off) switches to the neighbouring
// desktop, taking the window along, while there is more than one desktop. It is read from the
// configuration file openbox reads (the one its `_OB_CONFIG_FILE` root property names, else
// rc.xml under $XDG_CONFIG_HOME/openbox, else under each of $XDG_CONFIG_DIRS; without any, openbox's
// own defaults), switched off by setting it to 0 in the user's file (made from the file in use
// when the user has none) and asking openbox to read its configuration again, and shown in the
// configuration tool `obconf`, or the file itself where that is missing.
//
// The key is read and set through the `gsettings` tool, run without a shell and bounded in time;
// without the tool the desktop counts as not tiling.
class LinuxNativeTiling final : public SystemTiling {
public:
    struct Options {
        // The running window manager's name; absent when none announces itself.
        std::function<std::optional<QString>()> windowManagerName;
        // The configuration file openbox says it reads (its `_OB_CONFIG_FILE` root property).
        std::function<std::optional<QString>()> openboxConfigFile;
        // How many desktops there are; absent when the window manager does not say.
        std::function<std::optional<std::uint32_t>()> desktopCount;
        Processes* processes = nullptr;
    };

    // Configuration files of openbox larger than this are not read.
    static constexpr qint64 maxOpenboxConfigBytes = 1024 * 1024;
    // openbox's own value where its configuration does not say.
    static constexpr int openboxDefaultWarpTime = 400;

    explicit LinuxNativeTiling(Options options);

    bool enabled(const QString& key) override;
    void disableDragTiling() override;
    void openSystemSettings() override;
    std::optional<EdgeAction> edgeAction() override;

private:
    bool mutterRuns() const;
    bool openboxRuns() const;
    std::optional<QString> gsettings() const;
    // The file openbox reads now, and the one the user's changes go to.
    std::optional<QString> openboxConfigInUse() const;
    QString openboxUserConfig() const;
    void disableOpenboxEdgeWarp();

    Options m_options;
    mutable bool m_missingToolLogged = false;
};
