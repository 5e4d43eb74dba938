#pragma once

#include "Base/Scheduler.h"
#include "Platform/Sim/SimApplication.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <vector>

// How System Settings behaves, as scripted (SimSystemSettings::Behaviour; a type of its own so that
// the simulated host names it without this header).
struct SimSystemSettingsBehaviour {
    std::optional<Duration> windowDelay = seconds(0.3);  // absent: the window never shows
    // Window-server coordinates (top-left); absent: 780 × 560 at (330, 170), moved and shrunk
    // into the main display where it does not fit.
    std::optional<Rect> frame;
    // The program appears in the Full Disk Access list only once the user has put it there.
    bool programInFullDiskAccess = false;
    // The window's title cannot be read.
    bool untitledWindow = false;
    // The language of its window's titles; by default the system's: English on an English
    // system, else Chinese (the program's own development language).
    std::optional<QLocale> locale;
    // Further applications listed in every privacy pane, before the program.
    QStringList otherApplications{QStringLiteral("Terminal"), QStringLiteral("Finder")};
};

// System Settings on the simulated desktop. Opening one of its addresses launches it or brings it
// to the front, records the pane asked for, and shows its window after a delay (or never) when it
// has none. The script may close the window or quit the application.
class SimSystemSettings final : public SimApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.apple.systempreferences"); }
    static QString defaultName() { return QStringLiteral("System Settings"); }
    static QString scheme() { return QStringLiteral("x-apple.systempreferences"); }

    // How it behaves, as scripted.
    using Behaviour = SimSystemSettingsBehaviour;

    // A pane the window can show: its title in the interface's language (English unless the
    // locale is Chinese) on this system's version, and for privacy panes whose list it is.
    enum class Pane { none, accessibility, inputMonitoring, pasteboard, fullDiskAccess, bluetooth };
    static Pane paneOf(const QUrl& url);
    static QString paneTitle(Pane pane, int systemMajorVersion, const QLocale& locale);

    // What opening `url` does in `world`: its scheme's addresses, and its own file URL as an
    // application (launched or brought forward without a pane); other addresses are left alone.
    static void handleOpen(SimWorld& world, const QUrl& url, const Behaviour& behaviour);

    SimSystemSettings(SimWorld& world, SimDesktop::Application record);

    // The panes asked for (the address's part after the scheme), in order.
    QStringList panes() const;
    // The window's number while it is shown.
    std::optional<std::uint32_t> windowNumber() const;
    void closeWindow();
    void quit();
    // The pane on show (none before an address named one).
    Pane pane() const;

private:
    void show(const QUrl& url, const Behaviour& behaviour);
    // Titles the window after the pane and lists the applications of a privacy pane under it.
    void fill(const Behaviour& behaviour);
    bool programListed(Pane pane, const Behaviour& behaviour) const;
    // The frame moved and shrunk into the main display's visible area where it does not fit.
    Rect onScreen(const Rect& frame) const;

    QStringList m_panes;
    Pane m_pane = Pane::none;
    std::vector<AXUIElement> m_rows;
    std::optional<AXUIElement> m_window;
    bool m_windowPending = false;
};
