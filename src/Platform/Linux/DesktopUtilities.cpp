#include "Platform/Linux/DesktopUtilities.h"

#include "Platform/Linux/DesktopExec.h"

#include <QStringList>

namespace {

// What a utility of the Mac's Utilities folder is on this desktop.
struct UtilityKind {
    QStringList knownIDs;  // desktop-file IDs (without ".desktop") tried first, in order
    QStringList categories;  // an entry with all of them
    QStringList fallbackIDs;  // tried when no entry has the categories
};

std::optional<UtilityKind> utilityKind(const QString& name)
{
    if (name == QLatin1String("Terminal")) return UtilityKind{{}, {QStringLiteral("TerminalEmulator")}, {}};
    // Other programs carry System;Monitor too (log viewers, power statistics): the desktops' own
    // system monitors come first.
    if (name == QLatin1String("Activity Monitor"))
        return UtilityKind{{QStringLiteral("org.gnome.SystemMonitor"), QStringLiteral("gnome-system-monitor"),
                            QStringLiteral("org.kde.plasma-systemmonitor"), QStringLiteral("org.kde.ksysguard"),
                            QStringLiteral("ksysguard"), QStringLiteral("org.xfce.taskmanager"),
                            QStringLiteral("xfce4-taskmanager"), QStringLiteral("mate-system-monitor"), QStringLiteral("lxtask"),
                            QStringLiteral("lxqt-qps"), QStringLiteral("qps")},
                           {QStringLiteral("System"), QStringLiteral("Monitor")},
                           {}};
    if (name == QLatin1String("Disk Utility"))
        return UtilityKind{{},
                           {QStringLiteral("DiskManagement")},
                           {QStringLiteral("org.gnome.DiskUtility"), QStringLiteral("org.kde.partitionmanager")}};
    return std::nullopt;
}

// An application entry that is shown and whose command can be read.
bool usable(const DesktopEntries::Entry& entry)
{
    return !entry.hidden() && !entry.flag(QStringLiteral("NoDisplay")) && entry.type() == QLatin1String("Application")
           && DesktopExec::expand(entry.values.value(QStringLiteral("Exec")), {}).has_value();
}

}  // namespace

std::optional<QString> DesktopUtilities::settingsProgram(const DesktopEntries& entries, const QString& pane)
{
    const QString identifier = pane.section(QLatin1Char('?'), 0, 0);
    const QString section = pane.section(QLatin1Char('?'), 1);
    QStringList ids;
    if (identifier == QLatin1String("com.apple.Displays-Settings.extension")
        && (section.isEmpty() || section == QLatin1String("arrangementSection")))
        ids = {QStringLiteral("arandr"), QStringLiteral("lxrandr"), QStringLiteral("lxqt-config-monitor")};
    else if ((identifier == QLatin1String("com.apple.wifi-settings-extension")
              || identifier == QLatin1String("com.apple.Network-Settings.extension"))
             && section.isEmpty())
        ids = {QStringLiteral("nm-connection-editor")};
    else if (identifier == QLatin1String("com.apple.Sound-Settings.extension"))
        ids = {QStringLiteral("org.pulseaudio.pavucontrol"), QStringLiteral("pavucontrol"), QStringLiteral("pavucontrol-qt")};
    else if (identifier == QLatin1String("com.apple.Appearance-Settings.extension"))
        ids = {QStringLiteral("lxappearance"), QStringLiteral("lxqt-config-appearance")};
    else if ((identifier == QLatin1String("com.apple.Mouse-Settings.extension")
              || identifier == QLatin1String("com.apple.Keyboard-Settings.extension"))
             && section.isEmpty())
        ids = {QStringLiteral("lxinput"), QStringLiteral("lxqt-config-input")};
    else if (identifier == QLatin1String("com.apple.BluetoothSettings"))
        ids = {QStringLiteral("blueman-manager")};
    else if (identifier == QLatin1String("com.apple.Print-Scan-Settings.extension"))
        ids = {QStringLiteral("system-config-printer")};
    for (const QString& id : ids) {
        const auto path = entries.location(id);
        if (!path) continue;
        const auto entry = DesktopEntries::read(*path);
        if (entry && usable(*entry) && entry->list(QStringLiteral("Categories")).contains(QStringLiteral("Settings")))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> DesktopUtilities::entry(const DesktopEntries& entries, const QString& name)
{
    const auto kind = utilityKind(name);
    if (!kind) return std::nullopt;
    for (const QString& id : kind->knownIDs) {
        const auto path = entries.location(id);
        if (!path) continue;
        const auto entry = DesktopEntries::read(*path);
        if (entry && usable(*entry)) return path;
    }
    std::optional<QString> chosen;
    std::optional<QString> inTerminal;
    for (const auto& listed : entries.list()) {
        const auto entry = DesktopEntries::read(listed.path);
        if (!entry || !usable(*entry)) continue;
        const QStringList categories = entry->list(QStringLiteral("Categories"));
        bool matches = true;
        for (const QString& c : kind->categories) matches = matches && categories.contains(c);
        if (!matches) continue;
        if (!entry->flag(QStringLiteral("Terminal"))) {
            chosen = listed.path;
            break;
        }
        if (!inTerminal) inTerminal = listed.path;
    }
    if (!chosen) chosen = inTerminal;
    for (const QString& id : kind->fallbackIDs) {
        if (chosen) break;
        chosen = entries.location(id);
    }
    return chosen;
}
