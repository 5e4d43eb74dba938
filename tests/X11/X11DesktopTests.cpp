#include "ClipboardOwners.h"
#include "X11Fixture.h"

#include "Platform/EventSystem.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/PasteKeys.h"
#include "Platform/WindowServer.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include <unistd.h>

namespace x11tests {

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
    const int termB = s_server->spawn(
        {QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("B")},
        {QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE=") + clockEntry, QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=1")});
    const auto windowA = windowOf(termA), windowClock = windowOf(clock), windowB = windowOf(termB);
    ASSERT_TRUE(windowA && windowClock && windowB);

    SimWorkspace rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto apps = workspace->runningApplications();
    const auto app = [&](int pid) {
        const auto it = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.pid == pid; });
        return it == apps.end() ? Workspace::RunningApplication{} : *it;
    };
    const auto expected = [](int pid, const QString& id, const QString& name) {
        Workspace::RunningApplication a;
        a.pid = pid;
        a.bundleIdentifier = id;
        a.localizedName = name;
        return a;
    };
    EXPECT_EQ(app(termA), expected(termA, QStringLiteral("org.example.Terminal"), QStringLiteral("终端")));
    EXPECT_EQ(app(termB), expected(termB, QStringLiteral("org.example.Terminal"), QStringLiteral("终端")));
    EXPECT_EQ(app(clock), expected(clock, QStringLiteral("clock"), QStringLiteral("时钟")));
    // Each shows a normal window on the task bar.
    for (const int pid : {termA, termB, clock})
        EXPECT_EQ(app(pid).activationPolicy, RunningApplication::ActivationPolicy::regular) << pid;
    EXPECT_EQ(app(int(::getpid())), X11Desktop::ownApplication());
    EXPECT_EQ(apps.size(), 4u);

    // Activation by another client (xdotool) and by the desktop itself, as a pager does. (xclock
    // takes no input focus, so the window manager never activates it.)
    if (!m_desktop->activeWindow()) s_server->xdotool({QStringLiteral("windowactivate"), QString::number(windowA)});
    // Settled: the workspace answers the application of the window the window manager made active.
    ASSERT_TRUE(waitUntil([&] {
        const auto front = workspace->frontmostApplication();
        const auto active = m_desktop->activeWindow();
        return front && active && (*active == windowA ? termA : *active == windowB ? termB : 0) == front->pid;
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
    // Activated by another client, by the desktop as a pager does, and by the program; each
    // change is logged.
    LogCapture log;
    enum class By { xdotool, pager, workspace };
    for (const By by : {By::xdotool, By::pager, By::workspace}) {
        // The xterm that is not in front.
        const int before = workspace->frontmostApplication()->pid;
        const int pid = before == termA ? termB : termA;
        const auto window = pid == termA ? windowA : windowB;
        SCOPED_TRACE(pid);
        heard.clear();
        if (by == By::xdotool)
            s_server->xdotool({QStringLiteral("windowactivate"), QString::number(window)});
        else if (by == By::pager)
            ASSERT_TRUE(m_desktop->activate(window));
        else
            ASSERT_TRUE(workspace->activate(pid));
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

    EXPECT_EQ(log.count(QStringLiteral("前台应用程序：终端（org.example.Terminal，进程 ")), 3);

    // A process without windows cannot be activated.
    EXPECT_FALSE(workspace->activate(int(::getpid())));

    // The same application started again keeps its identifier.
    s_server->kill(clock);
    ASSERT_TRUE(waitUntil([&] { return workspace->runningApplications().size() == 3; }));
    const int again = s_server->spawn(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec xclock")},
        {QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE=") + clockEntry});
    ASSERT_TRUE(windowOf(again));
    const auto restarted = workspace->runningApplications();
    EXPECT_TRUE(std::any_of(restarted.begin(), restarted.end(),
                            [&](const auto& a) { return a.pid == again && a.bundleIdentifier == QStringLiteral("clock"); }));
}

// A program whose entry is installed while the program runs is known by it without a restart.
// The application in front as the workspace is made is its front application from the first
// question on, and the one the first switch leaves; a workspace dropped before anyone asked goes
// without waiting on anything it read.
TEST_F(X11Workspace, TheApplicationInFrontAtTheStartIsTheFrontFromTheFirstQuestion)
{
    const int termA = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("A")});
    const int termB = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("B")});
    const auto windowA = windowOf(termA), windowB = windowOf(termB);
    ASSERT_TRUE(windowA && windowB);
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(windowA)});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == windowA; }));

    SimWorkspace rest(std::make_shared<SimDesktop>());
    for (int i = 0; i < 3; ++i) makeX11Workspace(m_desktop, rest).reset();
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, termA);

    std::vector<std::pair<Workspace::ActivationChange, int>> heard;  // and the front as it was heard
    auto subscription = workspace->addActivationObserver([&](auto change, const auto&) {
        const auto now = workspace->frontmostApplication();
        heard.emplace_back(change, now ? now->pid : 0);
    });
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(windowB)});
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard[0], std::make_pair(Workspace::ActivationChange::willActivate, termA));
    EXPECT_EQ(heard[1], std::make_pair(Workspace::ActivationChange::didActivate, termB));
}

TEST_F(X11Workspace, AnEntryInstalledWhileRunningNamesItsApplication)
{
    const int clock = s_server->spawn({QStringLiteral("xclock")});
    ASSERT_TRUE(windowOf(clock));
    SimWorkspace rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto identifier = [&] {
        for (const auto& a : workspace->runningApplications())
            if (a.pid == clock) return std::pair{a.bundleIdentifier.value_or(QString()), a.localizedName.value_or(QString())};
        return std::pair{QString(), QString()};
    };
    EXPECT_EQ(identifier(), (std::pair{QStringLiteral("XClock"), QStringLiteral("XClock")}));
    writeEntry(QStringLiteral("org.example.Clock"), "Name=Clock\nName[zh_CN]=新时钟\nStartupWMClass=XClock\n");
    EXPECT_EQ(identifier(), (std::pair{QStringLiteral("org.example.Clock"), QStringLiteral("新时钟")}));
}

// Tables read ahead of the first identification (on a thread of the start) name applications as a
// scan of the desktop's own would, and an entry installed after they were read is still seen.
TEST_F(X11Workspace, EntryTablesReadAheadIdentifyAsTheDesktopsOwnScan)
{
    const int terminal = s_server->spawn({QStringLiteral("xterm")});
    const int clock = s_server->spawn({QStringLiteral("xclock")});
    ASSERT_TRUE(windowOf(terminal) && windowOf(clock));
    std::promise<X11Desktop::EntryTables> read;
    read.set_value(X11Desktop::readEntryTables(DesktopEntries({m_data.path()})));
    writeEntry(QStringLiteral("org.example.Clock"), "Name=Clock\nStartupWMClass=XClock\n");
    m_desktop->adoptEntryTables(read.get_future());
    SimWorkspace rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto identifier = [&](int pid) {
        for (const auto& a : workspace->runningApplications())
            if (a.pid == pid) return a.bundleIdentifier.value_or(QString());
        return QString();
    };
    EXPECT_EQ(identifier(terminal), QStringLiteral("org.example.Terminal"));
    EXPECT_EQ(identifier(clock), QStringLiteral("org.example.Clock"));
}

// The file manager is the folder handler's program also where the handler's entry starts it
// behind `env` or `flatpak run`: its window, known by the program's own entry, is the file
// manager's; another program's is not.
TEST_F(X11Workspace, TheFileManagerIsTheProgramAWrappedFolderHandlerStarts)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", m_data.file(QStringLiteral("config")).toUtf8());
    ScopedEnvironment configDirs("XDG_CONFIG_DIRS", m_data.file(QStringLiteral("config-dirs")).toUtf8());
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "X-Tovrane-Test");
    {
        QFile entry(m_data.file(QStringLiteral("applications/org.example.Clock.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Clock\nStartupWMClass=XClock\nExec=xclock -update 1\n");
    }
    const int clock = s_server->spawn({QStringLiteral("xclock")});
    ASSERT_TRUE(windowOf(clock));
    const auto rest = makeLinuxWorkspace(std::make_shared<SimDesktop>(), {m_data.path()});
    const auto workspace = makeX11Workspace(m_desktop, *rest);
    const auto clockIsFileManager = [&](const QByteArray& handlerExec) {
        QDir().mkpath(m_data.file(QStringLiteral("config")));
        QFile entry(m_data.file(QStringLiteral("applications/wrapped-files.desktop")));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec=" + handlerExec + "\n");
        entry.close();
        QFile lists(m_data.file(QStringLiteral("config/mimeapps.list")));
        EXPECT_TRUE(lists.open(QIODevice::WriteOnly));
        lists.write("[Default Applications]\ninode/directory=wrapped-files.desktop\n");
        lists.close();
        for (const auto& a : workspace->runningApplications())
            if (a.pid == clock) return workspace->isFileManager(a);
        ADD_FAILURE() << "the clock is not running";
        return false;
    };
    EXPECT_TRUE(clockIsFileManager("env GTK_THEME=Adwaita:dark /usr/bin/xclock %U"));
    EXPECT_TRUE(clockIsFileManager("flatpak run --command=xclock org.example.Clock @@u %U @@"));
    EXPECT_TRUE(clockIsFileManager("flatpak run org.example.XClock %U"));
    EXPECT_FALSE(clockIsFileManager("env GTK_THEME=Adwaita:dark xterm %U"));
    EXPECT_FALSE(clockIsFileManager("flatpak run org.example.Files %U"));
}

// A file manager whose own request to come forward the window manager refused (KWin marks the
// window as demanding attention) is brought forward after a reveal: only a window of the file
// manager, and only one that came to demand attention after the reveal.
TEST_F(X11Workspace, AFileManagerWindowLeftDemandingAttentionAfterARevealIsBroughtForward)
{
    writeEntry(QStringLiteral("pcmanfm"), "Name=File Manager PCManFM\nStartupWMClass=Pcmanfm\n");
    const auto start = [&](const char* title, bool fileManager) {
        QStringList command{QStringLiteral("xterm"), QStringLiteral("-T"), QLatin1String(title)};
        if (fileManager) command << QStringLiteral("-class") << QStringLiteral("Pcmanfm");
        return windowOf(s_server->spawn(command));
    };
    const auto asking = start("asking before", true), other = start("other program", false), shown = start("shown", true),
               front = start("front", false);
    ASSERT_TRUE(asking && other && shown && front);
    // No folder handler: the common file managers count.
    struct NoFolderHandler : SimWorkspace {
        using SimWorkspace::SimWorkspace;
        std::optional<QUrl> defaultApplication(const QUrl&) const override { return std::nullopt; }
    } rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto demandAttention = [&](X11Connection::Window window) {
        const std::uint32_t add[5] = {1, m_desktop->connection().atom("_NET_WM_STATE_DEMANDS_ATTENTION", true), 0, 1, 0};
        ASSERT_TRUE(m_desktop->connection().sendRootMessage(window, m_desktop->connection().atoms().wmState, add));
        ASSERT_TRUE(waitUntil([&] {
            const auto c = m_desktop->client(window);
            return c && c->demandsAttention;
        }));
    };
    ASSERT_NO_FATAL_FAILURE(demandAttention(asking));
    ASSERT_TRUE(m_desktop->activate(front));
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == front; }));

    LogCapture log;
    ASSERT_TRUE(workspace->activateFileViewerSelecting({QUrl::fromLocalFile(m_data.file(QStringLiteral("a.txt")))}));
    // Another program's window asking is left alone (were it taken, the follow-up would end there).
    ASSERT_NO_FATAL_FAILURE(demandAttention(other));
    ASSERT_NO_FATAL_FAILURE(demandAttention(shown));
    EXPECT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == shown; }));
    EXPECT_EQ(log.count(QStringLiteral("窗口管理器没有让文件管理器“shown”的窗口到前面来：由本程序把它切到前台")), 1);
    EXPECT_EQ(log.count(QStringLiteral("“asking before”")), 0);
}

// A running program's icon follows its program: an entry that names another icon file (the
// program updated), and an icon of the theme replaced in the theme's folder, show the new one
// without a restart.
TEST_F(X11Workspace, ARunningProgramsIconFollowsItsEntryAndTheIconTheme)
{
    const QString themeFolder = m_data.file(QStringLiteral("icons"));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themeFolder});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    struct Restore {
        QStringList paths;
        QString name;
        ~Restore()
        {
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(name);
        }
    } restore{searchPaths, themeName};
    int written = 0;
    const auto writePicture = [&](const QString& path, Qt::GlobalColor color) {
        QDir().mkpath(QFileInfo(path).path());
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(color);
        // Written aside and renamed into place, as a package manager installs a file, with the
        // time its package gives it (a new version's is another).
        QFile file(path + QStringLiteral(".new"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&file, "PNG"));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + 3600 * ++written), QFileDevice::FileModificationTime));
        file.close();
        ASSERT_TRUE(QFile::remove(path) || !QFile::exists(path));
        ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new"), path));
    };
    const QString red = m_data.file(QStringLiteral("red.png")), blue = m_data.file(QStringLiteral("blue.png"));
    writePicture(red, Qt::red);
    writePicture(blue, Qt::blue);
    const QString themed = themeFolder + QStringLiteral("/hicolor/48x48/apps/org.example.Clock.png");
    {
        QFile index(themeFolder + QStringLiteral("/hicolor/index.theme"));
        QDir().mkpath(QFileInfo(index).path());
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(
            "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\nType=Fixed\n");
    }
    writePicture(themed, Qt::green);

    const int clock = s_server->spawn({QStringLiteral("xclock")});
    ASSERT_TRUE(windowOf(clock));
    SimWorkspace rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto colour = [&] {
        for (const auto& a : workspace->runningApplications())
            if (a.pid == clock) return a.icon.pixmap(48, 48).toImage().pixelColor(24, 24).name();
        return QString();
    };
    writeEntry(QStringLiteral("org.example.Clock"), "Name=Clock\nStartupWMClass=XClock\nIcon=" + red.toUtf8() + "\n");
    EXPECT_EQ(colour(), QColor(Qt::red).name());
    writeEntry(QStringLiteral("org.example.Clock"), "Name=Clock\nStartupWMClass=XClock\nIcon=" + blue.toUtf8() + "\n");
    EXPECT_EQ(colour(), QColor(Qt::blue).name()) << "the entry names another icon";
    writeEntry(QStringLiteral("org.example.Clock"), "Name=Clock\nStartupWMClass=XClock\nIcon=org.example.Clock\n");
    EXPECT_EQ(colour(), QColor(Qt::green).name());
    writePicture(themed, Qt::yellow);
    EXPECT_EQ(colour(), QColor(Qt::yellow).name()) << "the theme's icon was replaced";
}

}  // namespace x11tests

namespace x11tests {

using X11WindowServer = X11Fixture;

// The paste keys follow the class each program gives its windows: xterm (and a terminal started
// under another instance name, which keeps the class) pastes the primary selection with
// Shift+Insert, a terminal of the Control+Shift+V kind (here xterm under that class) gets those,
// and a Qt program Command-V. A process with no window gets Command-V as well.
TEST_F(X11Workspace, TheClipboardIsCreditedToTheApplicationWhoseWindowOwnsItNotToTheOneInFront)
{
    if (!ClipboardOwners::haveXclip()) GTEST_SKIP() << "xclip is not installed";
    // A terminal in front that copies what is selected in it, showing one word to select.
    const int terminal = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-xrm"),
                                          QStringLiteral("*selectToClipboard: true"), QStringLiteral("-geometry"),
                                          QStringLiteral("40x5+10+10"), QStringLiteral("-e"), QStringLiteral("sh"),
                                          QStringLiteral("-c"), QStringLiteral("echo selectme; exec cat")});
    const X11Connection::Window terminalWindow = windowOf(terminal);
    ASSERT_TRUE(terminalWindow);
    ASSERT_TRUE(waitUntil([&] {
        m_desktop->activate(terminalWindow);
        return m_desktop->activeWindow() == terminalWindow;
    }));
    const auto owner = [&] { return m_desktop->clipboardOwnerApplication(); };

    // Text typed and copied in a Qt window (Qt owns the clipboard from a hidden window that names
    // nothing), then the terminal brought to the front.
    const int field = s_server->spawn({qtClient(), m_data.file(QStringLiteral("field.txt"))},
                                      {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    const X11Connection::Window fieldWindow = windowOf(field);
    ASSERT_TRUE(fieldWindow);
    ASSERT_TRUE(waitUntil([&] {
        m_desktop->activate(fieldWindow);
        return m_desktop->activeWindow() == fieldWindow;
    }));
    s_server->run({QStringLiteral("xdotool"), QStringLiteral("type"), QStringLiteral("copied")});
    ASSERT_TRUE(waitUntil([&] {
        QFile f(m_data.file(QStringLiteral("field.txt")));
        return f.open(QIODevice::ReadOnly) && f.readAll() == "copied";
    }));
    s_server->run({QStringLiteral("xdotool"), QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    ASSERT_TRUE(waitUntil([&] {
        m_desktop->activate(terminalWindow);
        return m_desktop->activeWindow() == terminalWindow;
    }));
    EXPECT_TRUE(waitUntil([&] { return owner() && owner()->pid == field; }))
        << "credited to " << (owner() ? owner()->pid : 0) << ", not the Qt window's " << field;

    // xclip's window names no process and no class: unknown, never the terminal in front.
    const auto xclip = ClipboardOwners::copy(s_server->display(), "from a shell");
    ASSERT_TRUE(xclip);
    EXPECT_TRUE(waitUntil([&] { return !owner().has_value(); })) << "credited to " << owner()->pid;

    // A word double-clicked in the terminal: its text area, inside the top-level window, owns it.
    s_server->run({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QStringLiteral("--window"),
                   QString::number(terminalWindow), QStringLiteral("20"), QStringLiteral("8"), QStringLiteral("click"),
                   QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return owner().has_value(); })) << "the terminal took no clipboard";
    EXPECT_EQ(owner()->pid, terminal);
    EXPECT_EQ(owner()->bundleIdentifier, QStringLiteral("org.example.Terminal"));
}

TEST_F(X11Workspace, PasteKeysFollowTheWindowClassOfTheApplication)
{
    using Keys = Workspace::PasteKeys;
    const Keys shiftInsert{114, EventFlag::shift, true}, controlShiftV{9, EventFlag::command | EventFlag::shift, false},
        commandV{};
    struct Case {
        QStringList arguments;
        Keys expected;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("xterm")}, shiftInsert},
        {{QStringLiteral("uxterm")}, shiftInsert},
        {{QStringLiteral("xterm"), QStringLiteral("-name"), QStringLiteral("kitty")}, shiftInsert},
        {{QStringLiteral("xterm"), QStringLiteral("-class"), QStringLiteral("Gnome-terminal")}, controlShiftV},
        {{QStringLiteral("xterm"), QStringLiteral("-class"), QStringLiteral("Alacritty")}, controlShiftV},
        {{qtClient(), m_data.file(QStringLiteral("field.txt"))}, commandV},
    };
    SimWorkspace rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    for (const Case& c : cases) {
        const int pid = s_server->spawn(c.arguments, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
        // uxterm is a script that starts xterm: its window belongs to that process.
        X11Connection::Window window = 0;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& client : m_desktop->clients())
                if (client.pid == pid
                    || (c.arguments.front() == QLatin1String("uxterm") && client.className == QLatin1String("UXTerm")))
                    window = client.window;
            return window != 0;
        })) << c.arguments.join(QLatin1Char(' ')).toStdString();
        const int owner = m_desktop->client(window)->pid;
        const Keys keys = workspace->pasteKeys(owner);
        EXPECT_EQ(keys, c.expected) << c.arguments.join(QLatin1Char(' ')).toStdString() << ": " << keys.keyCode << " "
                                    << keys.flags << " " << keys.readsPrimarySelection;
    }
    EXPECT_EQ(workspace->pasteKeys(int(::getpid())), commandV);
}

TEST_F(X11WindowServer, TheListFollowsTheStackingWithFramesTitlesAndLayers)
{
    const int termA = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("80x24+50+60"),
                                       QStringLiteral("-T"), QStringLiteral("A")});
    const int clock = s_server->spawn({QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("200x200+300+100")});
    const int termB = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("40x10+700+500")});
    const auto windowA = windowOf(termA), windowClock = windowOf(clock), windowB = windowOf(termB);
    ASSERT_TRUE(windowA && windowClock && windowB);
    s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(windowB), QStringLiteral("-f"),
                   QStringLiteral("_NET_WM_NAME"), QStringLiteral("8u"), QStringLiteral("-set"), QStringLiteral("_NET_WM_NAME"),
                   QStringLiteral("终端 乙")});
    s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(windowClock), QStringLiteral("-f"),
                   QStringLiteral("_NET_WM_WINDOW_OPACITY"), QStringLiteral("32c"), QStringLiteral("-set"),
                   QStringLiteral("_NET_WM_WINDOW_OPACITY"), QStringLiteral("0x7fffffff")});
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(windowA)});

    const auto server = makeX11WindowServer(m_desktop);
    ASSERT_TRUE(waitUntil([&] {
        const auto list = server->onScreenWindows();
        return list.size() == 3 && list.front().number == windowA
               && std::any_of(list.begin(), list.end(), [](const auto& w) { return w.title == QStringLiteral("终端 乙"); });
    })) <<
        [&] {
            std::string out;
            for (const auto& w : server->onScreenWindows())
                out += std::to_string(w.number) + " " + w.title.value_or(QStringLiteral("-")).toStdString() + "; ";
            return out + " A=" + std::to_string(windowA);
        }();
    // Front to back as the server stacks the frames (xwininfo lists the root's children top first).
    const QString rootTree = s_server->run({QStringLiteral("xwininfo"), QStringLiteral("-root"), QStringLiteral("-children")});
    std::vector<std::pair<qsizetype, X11Connection::Window>> byFrame;
    for (auto w : {windowA, windowClock, windowB}) {
        const QString tree = s_server->run(
            {QStringLiteral("xwininfo"), QStringLiteral("-children"), QStringLiteral("-id"), QString::number(w)});
        const QString parent = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree).captured(1);
        byFrame.emplace_back(rootTree.indexOf(QStringLiteral("     ") + parent + QLatin1Char(' ')), w);
    }
    std::sort(byFrame.begin(), byFrame.end());
    ASSERT_GE(byFrame.front().first, 0);
    const auto list = server->onScreenWindows();
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].number, byFrame[i].second) << i;

    struct Expected {
        X11Connection::Window window;
        int pid;
        std::optional<QString> title;
        double alpha;
    };
    for (const auto& e :
         {Expected{windowA, termA, QStringLiteral("A"), 1.0}, Expected{windowClock, clock, QStringLiteral("xclock"), 0.5},
          Expected{windowB, termB, QStringLiteral("终端 乙"), 1.0}}) {
        SCOPED_TRACE(e.window);
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w.number == e.window; });
        ASSERT_NE(it, list.end());
        EXPECT_EQ(it->ownerPID, e.pid);
        EXPECT_EQ(it->title, e.title);
        EXPECT_NEAR(it->alpha, e.alpha, 0.001);
        EXPECT_EQ(it->layer, 0);
        EXPECT_EQ(it->bounds, frameBoundsByXwininfo(*s_server, e.window));
    }
    EXPECT_EQ(list.front().ownerName, QStringLiteral("终端"));

    // The window at a point is the topmost there: A covers part of the clock until the clock is raised.
    const Point overlap{350, 150};
    ASSERT_TRUE(list.front().bounds.contains(overlap));
    EXPECT_EQ(server->windowAt(overlap)->number, windowA);
    s_server->xdotool({QStringLiteral("windowraise"), QString::number(windowClock)});
    EXPECT_TRUE(waitUntil([&] { return server->windowAt(overlap)->number == windowClock; }));
    EXPECT_FALSE(server->windowAt({5, 1010}));

    // A dock is above normal windows; a minimised window leaves the list.
    s_server->run({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(windowClock), QStringLiteral("-f"),
                   QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("32a"), QStringLiteral("-set"),
                   QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")});
    EXPECT_TRUE(waitUntil([&] { return server->windowAt(overlap)->layer > 0; }));
    s_server->xdotool({QStringLiteral("windowminimize"), QString::number(windowB)});
    EXPECT_TRUE(waitUntil([&] {
        const auto now = server->onScreenWindows();
        return now.size() == 2 && std::none_of(now.begin(), now.end(), [&](const auto& w) { return w.number == windowB; });
    }));
}

// A managed window asked onto every desktop ends with the desktop "all" once the window manager
// has handled the request.
TEST_F(X11WindowServer, AWindowAskedOntoEveryDesktopHasTheDesktopAll)
{
    const int clock = s_server->spawn({QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("100x100+20+20")});
    const auto window = windowOf(clock);
    ASSERT_TRUE(window);
    const X11Connection& x11 = m_desktop->connection();
    x11.showOnAllDesktops(window);
    EXPECT_TRUE(waitUntil([&] {
        const auto p = x11.property(window, x11.atoms().wmDesktop);
        return p && p->cardinals() == std::vector<std::uint32_t>{0xFFFFFFFF};
    }));
}

using X11ConnectionBreak = X11Fixture;

// A property another client wrote is read as whole 32-bit items, whatever its length; an empty one
// (which any client may set) reads as no items.
TEST(X11Property, CardinalsAreTheWholeItemsOfAFormat32Property)
{
    const std::uint32_t two[] = {7, 0xffffffffu};
    const QByteArray bytes(reinterpret_cast<const char*>(two), sizeof two);
    const struct {
        int format;
        QByteArray data;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {32, QByteArray(), {}},
        {32, bytes, {7, 0xffffffffu}},
        {32, bytes.left(6), {7}},
        {8, bytes, {}},
    };
    for (const auto& c : cases) {
        X11Connection::Property property;
        property.format = c.format;
        property.data = c.data;
        EXPECT_EQ(property.cardinals(), c.expected) << c.format << " " << c.data.size();
    }
}

TEST_F(X11ConnectionBreak, TheServerGoingAwayLeavesTheFacilitiesAnsweringEmpty)
{
    const int term = s_server->spawn({QStringLiteral("xterm")});
    const auto window = windowOf(term);
    ASSERT_TRUE(window);
    SimWorkspace rest(std::make_shared<SimDesktop>());
    const auto workspace = makeX11Workspace(m_desktop, rest);
    const auto server = makeX11WindowServer(m_desktop);
    ASSERT_TRUE(waitUntil([&] { return workspace->frontmostApplication().has_value(); }));
    ASSERT_EQ(server->onScreenWindows().size(), 1u);

    LogCapture log;
    ASSERT_FALSE(m_desktop->connection().broken());
    s_server->killServer();
    // Noticed by the reader thread or the first request, whichever comes first; logged once.
    ASSERT_TRUE(waitUntil([&] { return log.count(QStringLiteral("与 X 服务器的连接已断开")) > 0; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(workspace->runningApplications().empty());
        EXPECT_FALSE(workspace->frontmostApplication());
        EXPECT_TRUE(server->onScreenWindows().empty());
        EXPECT_FALSE(server->windowAt({10, 10}));
        EXPECT_FALSE(m_desktop->activate(window));
    }
    EXPECT_EQ(log.count(QStringLiteral("与 X 服务器的连接已断开")), 1);
    // The rest of the workspace still answers.
    EXPECT_TRUE(workspace->currentInputSourceID());
}

// A server that stops answering holds a request up for the time-out only; once it answers again,
// so does the connection, whatever answers come late.
using X11ConnectionTimeOut = X11Fixture;

TEST_F(X11ConnectionTimeOut, AServerThatStopsAnsweringHoldsARequestUpForTheTimeOutOnly)
{
    const auto x11 = X11Connection::open(s_server->display(), std::chrono::milliseconds(300));
    ASSERT_TRUE(x11);
    const auto desktop = x11->atoms().currentDesktop;
    ASSERT_TRUE(x11->property(x11->root(), desktop));

    LogCapture log;
    s_server->holdServer(true);
    EXPECT_FALSE(x11->property(x11->root(), desktop));
    EXPECT_FALSE(x11->property(x11->root(), desktop));
    s_server->holdServer(false);
    EXPECT_EQ(log.count(QStringLiteral("X 服务器在 300 毫秒内没有回答")), 2);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(x11->property(x11->root(), desktop));
    EXPECT_FALSE(x11->broken());
}

}  // namespace x11tests
