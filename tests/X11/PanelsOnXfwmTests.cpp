// The program from its bundle under xfwm4 (Xfce's window manager, four workspaces) on an X server
// of the test's own: the file search panel opens on the workspace the user is on, the first time
// after the start and after the user has moved to another workspace.

#include "TrayProgramFixture.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

namespace x11tests {

class PanelsOnXfwm : public TrayProgramFixture {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::startXfwm(&why).release();
        if (!s_server) s_why = new QString(why);
    }

    void SetUp() override
    {
        TrayProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startDesktop({"trayer", "xdotool", "import", "xprop"});
        if (IsSkipped() || HasFatalFailure()) return;
        startProgram();
    }

    // The program's windows as the window manager lists them.
    X11Connection::Window ownWindow()
    {
        for (const auto& c : m_desktop->clients())
            if (c.pid == int(m_app.processId())) return c.window;
        return 0;
    }

    QString prop(X11Connection::Window window, const char* name)
    {
        return s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(window), QLatin1String(name)}).trimmed();
    }
    QString rootProp(const char* name) { return s_server->run({QStringLiteral("xprop"), QStringLiteral("-root"), QLatin1String(name)}).trimmed(); }

    // Whether the window shows on workspace `desktop`: mapped by xfwm4 (it unmaps the windows of
    // the other workspaces) and on that workspace or on all of them.
    bool showsOn(X11Connection::Window window, int desktop)
    {
        const QString where = prop(window, "_NET_WM_DESKTOP");
        const bool placed = where.endsWith(QStringLiteral("= ") + QString::number(desktop)) || where.endsWith(QLatin1String("= 4294967295"));
        return placed && s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(window)}).contains(QLatin1String("IsViewable"));
    }

    // Shows the panel with a double press of Ctrl: its window once the window manager lists it.
    X11Connection::Window openPanel()
    {
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("ctrl"), QStringLiteral("ctrl")});
        X11Connection::Window panel = 0;
        waitUntil([&] {
            panel = ownWindow();
            return panel && prop(panel, "_NET_WM_DESKTOP").contains(QLatin1Char('='));
        });
        return panel;
    }
};

TEST_F(PanelsOnXfwm, TheSearchPanelOpensOnTheWorkspaceTheUserIsOnEveryTime)
{
    ASSERT_TRUE(rootProp("_NET_CURRENT_DESKTOP").endsWith(QLatin1String("= 0"))) << rootProp("_NET_CURRENT_DESKTOP").toStdString();
    X11Connection::Window panel = openPanel();
    ASSERT_NE(panel, 0u) << "no panel opened";
    EXPECT_TRUE(waitUntil([&] { return showsOn(panel, 0); }))
        << "the first panel is not on the current workspace: " << prop(panel, "_NET_WM_DESKTOP").toStdString();
    grabRoot(QStringLiteral("xfwm-search-panel"));

    // Closed, the user moves to the third workspace, and opens it again: it is there.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return ownWindow() == 0; })) << "the panel did not close";
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("2")});
    ASSERT_TRUE(waitUntil([&] { return rootProp("_NET_CURRENT_DESKTOP").endsWith(QLatin1String("= 2")); }));
    panel = openPanel();
    ASSERT_NE(panel, 0u) << "no panel opened the second time";
    EXPECT_TRUE(waitUntil([&] { return showsOn(panel, 2); }))
        << "the panel is not on the workspace the user moved to: " << prop(panel, "_NET_WM_DESKTOP").toStdString();
    grabRoot(QStringLiteral("xfwm-search-panel-workspace-3"));
}

} // namespace x11tests
