#include "Platform/Linux/DesktopSettingsPages.h"

namespace DesktopSettingsPages {
namespace {

// One settings place of the Mac and its page on each desktop: the GNOME control centre's panel,
// the Plasma settings module, the Xfce settings program (nullptr: the desktop has none). A row
// with a section ("pane?section") is looked up before the row of its pane.
struct PageRow {
    const char* identifier;
    const char* gnome;
    const char* kde;
    const char* xfce;
};

// clang-format off
const PageRow pageRows[] = {
    {"com.apple.wifi-settings-extension",                   "wifi",          "kcm_networkmanagement",        nullptr},
    {"com.apple.BluetoothSettings",                         "bluetooth",     "kcm_bluetooth",                nullptr},
    {"com.apple.Network-Settings.extension?Firewall",       nullptr,         "kcm_firewall",                 nullptr},
    {"com.apple.Network-Settings.extension",                "network",       "kcm_networkmanagement",        nullptr},
    {"com.apple.Sound-Settings.extension",                  "sound",         "kcm_pulseaudio",               nullptr},
    {"com.apple.Displays-Settings.extension?nightShiftSection", "display",   nullptr,                        nullptr},
    {"com.apple.Displays-Settings.extension",               "display",       "kcm_kscreen",                  "xfce4-display-settings"},
    {"com.apple.Appearance-Settings.extension",             "background",    "kcm_lookandfeel",              "xfce4-appearance-settings"},
    {"com.apple.Wallpaper-Settings.extension",              "background",    nullptr,                        "xfdesktop-settings"},
    {"com.apple.Notifications-Settings.extension",          "notifications", "kcm_notifications",            "xfce4-notifyd-config"},
    {"com.apple.Focus-Settings.extension",                  "notifications", "kcm_notifications",            "xfce4-notifyd-config"},
    {"com.apple.LoginItems-Settings.extension",             nullptr,         "kcm_autostart",                "xfce4-session-settings"},
    {"com.apple.Battery-Settings.extension",                "power",         "kcm_powerdevilprofilesconfig", "xfce4-power-manager-settings"},
    {"com.apple.Lock-Screen-Settings.extension",            nullptr,         "kcm_screenlocker",             "xfce4-screensaver-preferences"},
    {"com.apple.Keyboard-Settings.extension?Shortcuts",     "keyboard",      "kcm_keys",                     "xfce4-keyboard-settings"},
    {"com.apple.Keyboard-Settings.extension",               "keyboard",      "kcm_keyboard",                 "xfce4-keyboard-settings"},
    {"com.apple.Mouse-Settings.extension",                  "mouse",         "kcm_mouse",                    "xfce4-mouse-settings"},
    {"com.apple.Trackpad-Settings.extension",               "mouse",         "kcm_touchpad",                 "xfce4-mouse-settings"},
    {"com.apple.Print-Scan-Settings.extension",             "printers",      "kcm_printer_manager",          nullptr},
    {"com.apple.SystemProfiler.AboutExtension",             "info-overview", "kcm_about-distro",             nullptr},
    {"com.apple.Date-Time-Settings.extension",              "datetime",      "kcm_clock",                    nullptr},
    {"com.apple.Localization-Settings.extension",           "region",        "kcm_regionandlang",            nullptr},
    {"com.apple.Sharing-Settings.extension",                "sharing",       nullptr,                        nullptr},
    {"com.apple.Users-Groups-Settings.extension",           "user-accounts", "kcm_users",                    nullptr},
    {"com.apple.settings.PrivacySecurity.extension",        "privacy",       nullptr,                        nullptr},
    {"com.apple.settings.PrivacySecurity.extension?Privacy_Microphone", "microphone", nullptr,               nullptr},
    {"com.apple.settings.PrivacySecurity.extension?Privacy_Camera",     "camera",     nullptr,               nullptr},
};
// clang-format on

const PageRow* rowFor(const QString& identifier)
{
    for (const PageRow& row : pageRows)
        if (identifier == QLatin1String(row.identifier)) return &row;
    return nullptr;
}

}  // namespace

Desktop fromCurrentDesktop(const QString& names)
{
    for (const QString& name : names.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString n = name.trimmed().toLower();
        if (n == QLatin1String("gnome")) return Desktop::gnome;
        if (n == QLatin1String("kde")) return Desktop::kde;
        if (n == QLatin1String("xfce")) return Desktop::xfce;
    }
    return Desktop::unknown;
}

Desktop current() { return fromCurrentDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP")); }

std::optional<Command> pane(Desktop desktop, const QString& identifier)
{
    const PageRow* row = rowFor(identifier);
    // A section the table does not name opens its pane's page: all the Mac's sections of a pane
    // are on one page of the desktop, or on none.
    if (!row && identifier.contains(QLatin1Char('?'))) {
        const QString paneOnly = identifier.section(QLatin1Char('?'), 0, 0);
        const bool privacy = paneOnly == QLatin1String("com.apple.settings.PrivacySecurity.extension");
        if (!privacy) row = rowFor(paneOnly);
    }
    if (!row) return std::nullopt;
    switch (desktop) {
    case Desktop::gnome:
        if (!row->gnome) return std::nullopt;
        return Command{QStringLiteral("gnome-control-center"), {QString::fromLatin1(row->gnome)}};
    case Desktop::kde:
        if (!row->kde) return std::nullopt;
        return Command{QStringLiteral("systemsettings"), {QString::fromLatin1(row->kde)}};
    case Desktop::xfce:
        if (!row->xfce) return std::nullopt;
        return Command{QString::fromLatin1(row->xfce), {}};
    case Desktop::unknown: break;
    }
    return std::nullopt;
}

std::optional<Command> settingsApplication(Desktop desktop)
{
    switch (desktop) {
    case Desktop::gnome: return Command{QStringLiteral("gnome-control-center"), {}};
    case Desktop::kde: return Command{QStringLiteral("systemsettings"), {}};
    case Desktop::xfce: return Command{QStringLiteral("xfce4-settings-manager"), {}};
    case Desktop::unknown: break;
    }
    return std::nullopt;
}

}  // namespace DesktopSettingsPages
