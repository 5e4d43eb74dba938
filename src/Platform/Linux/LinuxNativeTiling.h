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
// modifier is held during a drag.
//
// xfwm4 (Xfce) tiles a window dragged to a side or the top edge while its xfconf property
// `/general/tile_on_move` of the channel "xfwm4" is on, and has two edge actions: snapping a
// window to the screen's border (`/general/snap_to_border`) and switching workspace at an edge
// (`/general/wrap_windows`). They are read through `xfconf-query`, else from the channel's file
// (xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml under $XDG_CONFIG_HOME, then each of
// $XDG_CONFIG_DIRS), else as xfwm4's defaults (all on); switched off with `xfconf-query -s`, and
// shown in `xfwm4-settings` (`xfwm4-tweaks-settings` for tiling).
//
// KWin (KDE Plasma) tiles at the sides while `[Windows] ElectricBorderTiling` of kwinrc is on and
// maximises at the top while `ElectricBorderMaximize` is (both on by default), and switches
// desktop at an edge while a window moves when `[Windows] ElectricBorders` is 1 or 2. They are
// read from kwinrc ($XDG_CONFIG_HOME, then each of $XDG_CONFIG_DIRS), switched off in the user's
// kwinrc, after which KWin is asked to read it again (`reconfigureKWin`), and shown in
// `systemsettings` (its screen edges page).
//
// No other window manager the program knows tiles on an edge drag: every setting reads off.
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
        // Asks KWin to read its configuration again (its D-Bus method "reconfigure"); whether it did.
        std::function<bool()> reconfigureKWin;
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
    bool xfwmRuns() const;
    bool kwinRuns() const;
    // An xfwm4 setting (a property of the channel "xfwm4", e.g. "/general/tile_on_move").
    bool xfwmSetting(const QString& property) const;
    void disableXfwmTiling();
    // A boolean or number of kwinrc's group [Windows]; absent when no file sets it.
    std::optional<QString> kwinSetting(const QString& key) const;
    void disableKWinTiling();
    std::optional<QString> gsettings() const;
    // The file openbox reads now, and the one the user's changes go to.
    std::optional<QString> openboxConfigInUse() const;
    QString openboxUserConfig() const;
    void disableOpenboxEdgeWarp();

    Options m_options;
    mutable bool m_missingToolLogged = false;
};
