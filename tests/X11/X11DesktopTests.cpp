#include "XServer.h"

#include "Platform/Linux/X11Desktop.h"
#include "Platform/WindowServer.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWorkspace.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace x11tests {

// One X server with openbox per suite; desktop entries of the test's own.
class X11Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::start(&why).release();
        if (!s_server) s_why = new QString(why);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_why;
        s_why = nullptr;
    }

    void SetUp() override
    {
        if (!s_server) GTEST_SKIP() << s_why->toStdString();
        QDir().mkpath(m_data.file(QStringLiteral("applications")));
        writeEntry(QStringLiteral("org.example.Terminal"),
                   "Name=Terminal\nName[zh_CN]=终端\nStartupWMClass=XTerm\n");
        writeEntry(QStringLiteral("clock"), "Name=Clock\nName[zh_CN]=时钟\n");
        auto connection = X11Connection::open(s_server->display());
        ASSERT_TRUE(connection);
        m_desktop = std::make_shared<X11Desktop>(std::move(connection), DesktopEntries({m_data.path()}),
                                                 QLocale(QLocale::Chinese, QLocale::China));
    }

    void writeEntry(const QString& id, const QByteArray& body)
    {
        QFile f(m_data.file(QStringLiteral("applications/%1.desktop").arg(id)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=true\n" + body);
    }

    // The managed window of a process, once the window manager lists it.
    X11Connection::Window windowOf(int pid)
    {
        X11Connection::Window found = 0;
        waitUntil([&] {
            for (const auto& c : m_desktop->clients())
                if (c.pid == pid) found = c.window;
            return found != 0;
        });
        return found;
    }

    static XServer* s_server;
    static QString* s_why;
    TempFolder m_data;
    std::shared_ptr<X11Desktop> m_desktop;
};
XServer* X11Fixture::s_server = nullptr;
QString* X11Fixture::s_why = nullptr;

using X11Workspace = X11Fixture;

TEST_F(X11Workspace, ApplicationsAreIdentifiedByDesktopEntryAndTheFrontFollowsActivation)
{
    const int termA = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("A")});
    // Launched from a desktop file: the launcher's variable names the entry, but only for the
    // process launched (a child inherits the variable and must not take the entry's identity).
    const QString clockEntry = m_data.file(QStringLiteral("applications/clock.desktop"));
    const int clock = s_server->spawn(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec xclock")},
        {QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE=") + clockEntry});
    const int termB = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("B")},
                                      {QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE=") + clockEntry,
                                       QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=1")});
    const auto windowA = windowOf(termA), windowClock = windowOf(clock), windowB = windowOf(termB);
    ASSERT_TRUE(windowA && windowClock && windowB);

    SimWorkspace rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto apps = workspace->runningApplications();
    const auto app = [&](int pid) {
        const auto it = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == pid; });
        return it == apps.end() ? Workspace::RunningApplication{} : *it;
    };
    using App = Workspace::RunningApplication;
    EXPECT_EQ(app(termA), (App{termA, QStringLiteral("org.example.Terminal"), QStringLiteral("终端")}));
    EXPECT_EQ(app(termB), (App{termB, QStringLiteral("org.example.Terminal"), QStringLiteral("终端")}));
    EXPECT_EQ(app(clock), (App{clock, QStringLiteral("clock"), QStringLiteral("时钟")}));
    EXPECT_EQ(apps.size(), 3u);

    // Activation by another client (xdotool) and by the desktop itself, as a pager does. (xclock
    // takes no input focus, so the window manager never activates it.)
    // Openbox gives the last mapped window the focus.
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->pid == termB;
    }));
    struct Heard {
        Workspace::ActivationChange change;
        int pid;
        int frontDuring;
    };
    std::vector<Heard> heard;
    auto subscription = workspace->addActivationObserver([&](auto change, const auto& a) {
        const auto front = workspace->frontmostApplication();
        heard.push_back({change, a ? a->pid : 0, front ? front->pid : 0});
    });
    for (const auto& [pid, window, byXdotool] :
         {std::tuple{termA, windowA, true}, std::tuple{termB, windowB, false}, std::tuple{termA, windowA, false}}) {
        SCOPED_TRACE(pid);
        const int before = workspace->frontmostApplication()->pid;
        heard.clear();
        if (byXdotool)
            s_server->run({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QString::number(window)});
        else
            ASSERT_TRUE(m_desktop->activate(window));
        ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].change, Workspace::ActivationChange::willActivate);
        EXPECT_EQ(heard[0].pid, pid);
        EXPECT_EQ(heard[0].frontDuring, before);
        EXPECT_EQ(heard[1].change, Workspace::ActivationChange::didActivate);
        EXPECT_EQ(heard[1].pid, pid);
        EXPECT_EQ(heard[1].frontDuring, pid);
        EXPECT_EQ(workspace->frontmostApplication(), app(pid));
    }

    // The same application started again keeps its identifier.
    s_server->kill(clock);
    ASSERT_TRUE(waitUntil([&] { return workspace->runningApplications().size() == 2; }));
    const int again = s_server->spawn(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec xclock")},
        {QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE=") + clockEntry});
    ASSERT_TRUE(windowOf(again));
    const auto restarted = workspace->runningApplications();
    EXPECT_TRUE(std::any_of(restarted.begin(), restarted.end(), [&](const auto& a) {
        return a.pid == again && a.bundleIdentifier == QStringLiteral("clock");
    }));
}

} // namespace x11tests
