#pragma once

#include "Base/Scheduler.h"
#include "Platform/Sim/SimApplication.h"

#include <QStringList>
#include <QUrl>

// System Settings on the simulated desktop. Opening one of its addresses launches it or brings it
// to the front, records the pane asked for, and shows its window after a delay (or never) when it
// has none. The script may close the window or quit the application.
class SimSystemSettings final : public SimApplication {
public:
    static QString defaultBundleID() { return QStringLiteral("com.apple.systempreferences"); }
    static QString defaultName() { return QStringLiteral("System Settings"); }
    static QString scheme() { return QStringLiteral("x-apple.systempreferences"); }

    // How it behaves, as scripted.
    struct Behaviour {
        std::optional<Duration> windowDelay = seconds(0.3);  // absent: the window never shows
        Rect frame{{330, 170}, {780, 560}};                   // window-server coordinates (top-left)
    };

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

private:
    void show(const QUrl& url, const Behaviour& behaviour);

    QStringList m_panes;
    std::optional<AXUIElement> m_window;
    bool m_windowPending = false;
};
