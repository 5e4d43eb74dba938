// The program from its bundle under xfwm4 (Xfce's window manager, four workspaces) on an X server
// of the test's own: the file search panel opens on the workspace the user is on, the first time
// after the start and after the user has moved to another workspace. And xfwm4's own drag tiling,
// read and switched off through the desktop's xfconf.

#include "TrayProgramFixture.h"

#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/LinuxNativeTiling.h"
#include "Platform/Processes.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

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
        return s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(window), QLatin1String(name)})
            .trimmed();
    }
    QString rootProp(const char* name)
    {
        return s_server->run({QStringLiteral("xprop"), QStringLiteral("-root"), QLatin1String(name)}).trimmed();
    }

    // Whether the window shows on workspace `desktop`: mapped by xfwm4 (it unmaps the windows of
    // the other workspaces) and on that workspace or on all of them.
    bool showsOn(X11Connection::Window window, int desktop)
    {
        const QString where = prop(window, "_NET_WM_DESKTOP");
        const bool placed = where.endsWith(QStringLiteral("= ") + QString::number(desktop))
                            || where.endsWith(QLatin1String("= 4294967295"));
        return placed
               && s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(window)})
                      .contains(QLatin1String("IsViewable"));
    }

    // Shows the panel with a double press of Ctrl: its window once the window manager lists it.
    X11Connection::Window openPanel()
    {
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("ctrl"),
                           QStringLiteral("ctrl")});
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
    ASSERT_TRUE(rootProp("_NET_CURRENT_DESKTOP").endsWith(QLatin1String("= 0")))
        << rootProp("_NET_CURRENT_DESKTOP").toStdString();
    X11Connection::Window panel = openPanel();
    ASSERT_NE(panel, 0u) << "no panel opened";
    EXPECT_TRUE(waitUntil([&] { return showsOn(panel, 0); }))
        << "the first panel is not on the current workspace: " << prop(panel, "_NET_WM_DESKTOP").toStdString();
    grabRoot(QStringLiteral("xfwm-search-panel"));

    // Closed, the user moves to the third workspace, and opens it again: it is there.
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return ownWindow() == 0; })) << "the panel did not close";
    s_server->xdotool({QStringLiteral("set_desktop"), QStringLiteral("2")});
    ASSERT_TRUE(waitUntil([&] { return rootProp("_NET_CURRENT_DESKTOP").endsWith(QLatin1String("= 2")); }));
    panel = openPanel();
    ASSERT_NE(panel, 0u) << "no panel opened the second time";
    EXPECT_TRUE(waitUntil([&] { return showsOn(panel, 2); }))
        << "the panel is not on the workspace the user moved to: " << prop(panel, "_NET_WM_DESKTOP").toStdString();
    grabRoot(QStringLiteral("xfwm-search-panel-workspace-3"));
}

// xfwm4 here runs without its compositor, as many Xfce users have it: no window is see-through.
// The panel's window is then shaped to its cards: the space around them shows the desktop, not a
// grey box, and the cards show whole.
TEST_F(PanelsOnXfwm, WithoutACompositorTheSearchPanelIsShapedToItsCards)
{
    ASSERT_FALSE(m_desktop->connection().compositorRunning()) << "a compositing manager owns _NET_WM_CM_S0";
    const X11Connection::Window panel = openPanel();
    ASSERT_NE(panel, 0u) << "no panel opened";
    ASSERT_TRUE(waitUntil([&] { return showsOn(panel, 0); }));
    // Where the panel is on the screen.
    const auto geometry = [&] {
        const QString info = s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(panel)});
        const auto number = [&](const char* label) {
            const auto at = info.indexOf(QLatin1String(label));
            return at < 0 ? -1 : info.mid(at + int(qstrlen(label))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return QRect(number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:"));
    };
    QImage shot;
    QRect frame;
    QString name = QStringLiteral("xfwm-search-panel-no-compositor");
    const auto shaped = [&] {
        frame = geometry();
        shot = grabRoot(name);
        if (shot.isNull() || frame.width() < 100 || frame.height() < 60) return false;
        const QRgb desktop = shot.pixel(2, 2);  // the bare root, far from the panel
        // The window's shape is the cards': 12 pixels in on every side.
        const QString shape = s_server->run(
            {QStringLiteral("xwininfo"), QStringLiteral("-shape"), QStringLiteral("-id"), QString::number(panel)});
        const QString extents = QStringLiteral("Window shape extents:  %1x%2+12+12")
                                    .arg(frame.width() - 24)
                                    .arg(frame.height() - 24);
        // Just inside the window's corners, the desktop; the search field's card a little below its
        // top, and the file-type strip near the bottom left, drawn.
        return shape.contains(extents) && shot.pixel(frame.left() + 3, frame.top() + 3) == desktop
               && shot.pixel(frame.right() - 3, frame.top() + 3) == desktop
               && shot.pixel(frame.left() + 3, frame.bottom() - 3) == desktop
               && qGray(shot.pixel(frame.center().x(), frame.top() + 12 + 6)) > 200
               && qGray(shot.pixel(frame.left() + 12 + 20, frame.bottom() - 12 - 18)) > 200;
    };
    EXPECT_TRUE(waitUntil(shaped)) << "the corner shows " << std::hex << shot.pixel(frame.left() + 3, frame.top() + 3)
                                   << ", the desktop " << shot.pixel(2, 2);

    // A query: the card below grows with what it shows, and the shape with it.
    const int before = frame.height();
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("zq")});
    name = QStringLiteral("xfwm-search-panel-no-compositor-query");
    EXPECT_TRUE(waitUntil([&] { return shaped() && frame.height() != before; }))
        << "height " << frame.height() << " (" << before << " before)";

    // Expanded (the button at the field's right end), the panel draws one large card of its own.
    const QPoint expand(frame.right() - 12 - 30, frame.top() + 12 + 28);
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(expand.x()), QString::number(expand.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
    name = QStringLiteral("xfwm-search-panel-no-compositor-expanded");
    EXPECT_TRUE(waitUntil([&] { return shaped() && frame.height() > 300; })) << "height " << frame.height();
}

// The search panel summoned over Thunar, Xfce's file manager: on the workspace the user is on, over
// Thunar's window, which gets the focus back when the panel closes.
TEST_F(PanelsOnXfwm, TheSearchPanelOpensOverThunar)
{
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        if (XServer::required()) FAIL() << "thunar is not installed (scripts/setup installs it)";
        GTEST_SKIP() << "thunar is not installed";
    }
    const QString folder = m_home.file(QStringLiteral("项目 2026"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/drafts")));
    const int thunar = s_server->spawn({QStringLiteral("thunar"), folder},
                                       {QStringLiteral("HOME=") + m_home.path(),
                                        QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + s_server->sessionBus(),
                                        QStringLiteral("XDG_CONFIG_HOME=") + m_home.file(QStringLiteral("config"))});
    X11Connection::Window window = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& c : m_desktop->clients())
                if (c.pid == thunar) window = c.window;
            return window != 0;
        },
        std::chrono::seconds(20)));
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(window)});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == window; }));

    const X11Connection::Window panel = openPanel();
    ASSERT_NE(panel, 0u) << "no panel opened";
    EXPECT_TRUE(waitUntil([&] { return showsOn(panel, 0); })) << prop(panel, "_NET_WM_DESKTOP").toStdString();
    grabRoot(QStringLiteral("xfwm-search-panel-over-thunar"));
    s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return ownWindow() == 0; })) << "the panel did not close";
    EXPECT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == window; }));
    s_server->kill(thunar);
}

namespace {

// Sets an environment variable of the test process for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

}  // namespace

class TilingOnXfwm : public X11Fixture {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::startXfwm(&why).release();
        if (!s_server) s_why = new QString(why);
    }
};

TEST_F(TilingOnXfwm, XfwmsDragTilingIsAConflictUntilSwitchedOffThroughXfconf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty()) {
        if (XServer::required()) FAIL() << "xfconf-query is not installed (scripts/setup installs it)";
        GTEST_SKIP() << "xfconf-query is not installed";
    }
    // xfconf-query reaches the desktop's own settings daemon; no file of the machine's is read.
    ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", s_server->sessionBus().toLocal8Bit());
    ScopedVariable home("XDG_CONFIG_HOME", m_data.file(QStringLiteral("config")).toLocal8Bit());
    ScopedVariable dirs("XDG_CONFIG_DIRS", m_data.file(QStringLiteral("etc-xdg")).toLocal8Bit());
    const std::unique_ptr<Processes> processes = makeLinuxProcesses();
    LinuxNativeTiling::Options options;
    options.windowManagerName = [this] { return m_desktop->connection().windowManagerName(); };
    options.desktopCount = [this] { return m_desktop->connection().numberOfDesktops(); };
    options.processes = processes.get();
    LinuxNativeTiling tiling(std::move(options));

    EXPECT_TRUE(tiling.enabled(SystemTiling::edgeDragKey()));
    EXPECT_TRUE(tiling.enabled(SystemTiling::topEdgeDragKey()));
    tiling.disableDragTiling();
    // As the desktop's clients (on its bus) read it now.
    const QString tileOnMove = s_server->run({QStringLiteral("xfconf-query"), QStringLiteral("-c"), QStringLiteral("xfwm4"),
                                              QStringLiteral("-p"), QStringLiteral("/general/tile_on_move")});
    EXPECT_EQ(tileOnMove.trimmed(), QStringLiteral("false"));
    EXPECT_FALSE(tiling.enabled(SystemTiling::edgeDragKey()));
    EXPECT_FALSE(tiling.edgeAction());
}

}  // namespace x11tests
