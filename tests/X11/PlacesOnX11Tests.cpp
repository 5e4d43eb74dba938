// The file search's places on a real X11 session: an application that tells nothing over the
// accessibility bus gives nothing to start from, at once; a file dialog and a file manager that
// join the bus tell the folder they show.

#include "AccessibilityFixture.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "X11Fixture.h"

#include "FileSearch/Panel/FileSearchController.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "support/FileSearchViewStandIn.h"
#include "Shared/Config/ConfigStore.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/AtSpiFolderView.h"

#include "FileSearch/Places/FileDialogTarget.h"
#include "FileSearch/Places/FinderSearchFolder.h"
#include "Platform/Host.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11Input.h"
#include "Platform/Linux/X11Connection.h"
#include "support/TestPaths.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimHostInstalled.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Workspace.h"
#include "Shared/Window/AXElement.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>

namespace x11tests {

using namespace std::chrono_literals;

namespace {

// The simulated world on the fake clock with the X server's applications, front application and
// windows in place of the simulated ones, and Linux's Apple Events. With a data folder, the rest of
// the workspace is Linux's over that folder's desktop entries and associations (the folder handler
// among them).
SimHost::Options placesOptions(const QString& dataFolder)
{
    SimHost::Options options;
    if (!dataFolder.isEmpty())
        options.workspace = [dataFolder](std::shared_ptr<SimDesktop> desktop) {
            return makeLinuxWorkspace(std::move(desktop), QStringList{dataFolder});
        };
    return options;
}

class PlacesHost final : public SimHost::Installed {
public:
    explicit PlacesHost(const std::shared_ptr<X11Desktop>& desktop, std::shared_ptr<AtSpiClient> atspi = {},
                        const QString& dataFolder = {})
        : SimHost::Installed(placesOptions(dataFolder)), m_workspace(makeX11Workspace(desktop, sim().simWorkspace())),
          m_accessibility(makeX11Accessibility(desktop, sim().simAccessibility(), {}, {}, std::move(atspi))),
          m_appleEvents(makeLinuxAppleEvents())
    {
        m.workspace = m_workspace.get();
        m.accessibility = m_accessibility.get();
        m.appleEvents = m_appleEvents.get();
    }

private:
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<Accessibility> m_accessibility;
    std::unique_ptr<AppleEvents> m_appleEvents;
};

}  // namespace

class PlacesOnX11 : public X11Fixture { };

TEST_F(PlacesOnX11, DialogAndFileManagerPlacesFindNothingWithoutWaiting)
{
    const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("Save As")});
    const auto window = windowOf(term);
    ASSERT_TRUE(window);
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(window)});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == window; }));

    auto owned = std::make_unique<PlacesHost>(m_desktop);
    PlacesHost& host = *owned;
    struct Installed {
        std::unique_ptr<Host> previous;
        ~Installed() { Host::install(std::move(previous)); }
    } installed{Host::install(std::move(owned))};
    ASSERT_TRUE(waitUntil([&] {
        const auto front = host.workspace().frontmostApplication();
        return front && front->pid == term;
    }));

    const Duration start = host.sim().clock().uptime();
    LogCapture log;
    EXPECT_FALSE(FileDialogTarget::focused());
    EXPECT_FALSE(FileDialogTarget::focused());
    EXPECT_EQ(FinderSearchFolder::current(), std::nullopt);
    EXPECT_EQ(FinderSearchFolder::forFileDialog(), std::nullopt);
    EXPECT_EQ(FinderSearchFolder::windowURL(1, false).error, FinderSearchFolder::OSStatusError{-600});
    EXPECT_EQ(host.sim().clock().uptime(), start);
    EXPECT_EQ(host.sim().clock().pending(), 0u);
    // The application that tells nothing is named once, however often it is asked.
    EXPECT_EQ(log.count(QStringLiteral("终端 没有在辅助功能总线上告知它的窗口内容")), 1);
}

// The same with the accessibility bus of the suite's own, which the started applications join.
class PlacesOverAccessibility : public AccessibilityFixture {
protected:
    void SetUp() override
    {
        AccessibilityFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto owned = std::make_unique<PlacesHost>(m_desktop, m_client, m_data.path());
        m_host = owned.get();
        m_previous = Host::install(std::move(owned));
        m_installed = true;
        ASSERT_TRUE(QDir().mkpath(m_data.file(QStringLiteral("home/项目 2026/drafts"))));
        m_folder = QDir(m_data.file(QStringLiteral("home/项目 2026"))).canonicalPath();
    }

    void TearDown() override
    {
        if (m_installed) Host::install(std::move(m_previous));
        X11Fixture::TearDown();
    }

    // Brings a process's window to the front, as a click on it would.
    void front(int pid)
    {
        const auto window = windowOf(pid);
        ASSERT_TRUE(window);
        s_server->xdotool({QStringLiteral("windowactivate"), QString::number(window)});
        ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == window; }));
    }

    // The keys the program posts go to this desktop's X server.
    void keysToDesktop()
    {
        auto connection = std::shared_ptr<X11Connection>(X11Connection::open(s_server->display()));
        ASSERT_TRUE(connection);
        m_host->sim().events().setOutput(makeX11EventOutput(connection));
    }
    // A GTK program started with these joins the desktop's accessibility bus, with a home of its own.
    QStringList gtkEnvironment() const
    {
        return s_bus->clientEnvironment() << QStringLiteral("HOME=") + m_data.file(QStringLiteral("home"))
                                          << QStringLiteral("XDG_CONFIG_HOME=") + m_data.file(QStringLiteral("config"))
                                          << QStringLiteral("XDG_DATA_HOME=") + m_data.file(QStringLiteral("data"));
    }

    // Sends GTK 3 open and save dialogs to a folder, as a pick in the search panel does (the
    // dialog's parent window in front first, where the window manager gives it the focus).
    void pickFoldersForGtkChoosers(bool parentTakesFocus, int gtk = 3);

    // Whether GTK 4 can be used from Python (its introspection data).
    static bool gtk4Installed()
    {
        return QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/girepository-1.0/Gtk-4.0.typelib"))
               || QFile::exists(QStringLiteral("/usr/lib/girepository-1.0/Gtk-4.0.typelib"));
    }

    // The desktop's folder handler: the one file manager.
    void folderHandler(const QString& id)
    {
        QFile f(m_data.file(QStringLiteral("applications/mimeapps.list")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Default Applications]\ninode/directory=" + id.toUtf8() + ".desktop\n");
    }

    PlacesHost* m_host = nullptr;
    std::unique_ptr<Host> m_previous;
    bool m_installed = false;
    QString m_folder;
};

// Qt's own open dialog (as a Qt program shows it where the desktop has no dialog of its own).
TEST_F(PlacesOverAccessibility, ASearchFromAFileDialogStartsInTheFolderItShows)
{
    const QString shown = m_data.file(QStringLiteral("shown.txt"));
    const int dialog = s_server->spawn({qtClient(), QStringLiteral("--file-dialog"), m_folder, shown},
                                       s_bus->clientEnvironment());
    front(dialog);

    // The dialog joins the bus shortly after its window shows.
    std::optional<FileDialogTarget> target;
    ASSERT_TRUE(waitUntil([&] { return (target = FileDialogTarget::focused()).has_value(); }));
    EXPECT_EQ(target->owner.pid, dialog);
    EXPECT_TRUE(target->isActive());
    const auto folder = target->shownFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path, m_folder);
    EXPECT_EQ(folder->title, QStringLiteral("项目 2026"));
    // A dialog is no file manager's window.
    EXPECT_EQ(FinderSearchFolder::current(), std::nullopt);

    // The search panel shown over it serves the dialog, and its name search prefers that folder.
    {
        ConfigStore config{m_host->sim().defaults()};
        auto index = std::make_shared<FakeFileIndex>();
        FileSearchController::Environment environment;
        environment.index = index;
        environment.contentIndex = std::make_shared<FakeContentIndex>();
        environment.makeView = [](FileSearchModel& model, FileIndexing&, ContentIndexing&) {
            return new FileSearchViewStandIn(model);
        };
        FileSearchController controller(config, std::move(environment));
        controller.applyConfig();
        controller.show({300, 300});
        EXPECT_TRUE(controller.model().inFileDialog.value());
        controller.model().setQuery(QStringLiteral("budget"));
        ASSERT_FALSE(index->searches.empty());
        EXPECT_EQ(index->searches.back().preferredFolder, m_folder);
        controller.hide();
    }

    // A folder row picked in the panel sends the dialog there through its file name field and its
    // default button; the name the user had typed stays in the field.
    s_server->xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("report.txt")});
    const QString drafts = m_folder + QStringLiteral("/drafts");
    const auto folderURL = FileDialogTarget::folder(QUrl::fromLocalFile(drafts), true);
    ASSERT_TRUE(folderURL);
    // The panel had the keyboard focus: the navigation waits for the dialog to have it again.
    const int other = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("Panel stand-in")});
    front(other);
    std::optional<FileDialogTarget::Navigation> result;
    target->navigate(*folderURL, [&](FileDialogTarget::Navigation n) { result = n; });
    for (int i = 0; i < 5; ++i) m_host->sim().clock().advance(0.035);
    EXPECT_FALSE(result);
    // With the focus back, the next look enters the path and presses the default button; the
    // navigation is confirmed once the dialog tells that folder.
    front(dialog);
    ASSERT_TRUE(waitUntil([&] { return target->isActive(); }));
    m_host->sim().clock().advance(0.035);
    ASSERT_TRUE(waitUntil([&] {
        QFile f(shown);
        return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).endsWith(QStringLiteral("/drafts"));
    }));
    ASSERT_TRUE(waitUntil([&] {
        const auto now = target->shownFolder();
        return now && now->path == drafts;
    }));
    ASSERT_TRUE(waitUntil([&] {
        m_host->sim().clock().advance(0.035);
        return result.has_value();
    }));
    EXPECT_EQ(result, FileDialogTarget::Navigation::confirmed);
    const auto field = target->locationField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(waitUntil([&] { return AX::value<QString>(*field, QStringLiteral("AXValue")) == QStringLiteral("report.txt"); }));
    grabScreen(QStringLiteral("places-qt-file-dialog"));
}

void PlacesOverAccessibility::pickFoldersForGtkChoosers(bool parentTakesFocus, int gtk)
{
    struct Case {
        const char* mode;
        bool recent;  // shows its recent files, no folder
        const char* name;  // in a save dialog's name line
    };
    const QString helper = TestPaths::sourceTree()
                           + (gtk == 4 ? QStringLiteral("/tests/X11Programs/gtk4_file_chooser.py")
                                       : QStringLiteral("/tests/X11Programs/gtk_file_chooser.py"));
    ASSERT_NO_FATAL_FAILURE(keysToDesktop());
    QStringList environment = gtkEnvironment();
    // GTK 4 draws with the processor here: Cairo does it cheaply (see the Nautilus case below).
    if (gtk == 4) environment << QStringLiteral("GSK_RENDERER=cairo");
    const QString drafts = m_folder + QStringLiteral("/drafts");
    const auto folderURL = FileDialogTarget::folder(QUrl::fromLocalFile(drafts), true);
    ASSERT_TRUE(folderURL);

    const int standIn = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("Panel stand-in")});
    for (const Case& c : {Case{"open", true, ""}, Case{"open", false, ""}, Case{"save", false, "report.txt"}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.recent ? " on recent files" : " in a folder"));
        const QString shown = m_data.file(QStringLiteral("shown-%1-%2.txt").arg(QLatin1String(c.mode)).arg(c.recent));
        const int program = s_server->spawn({QStringLiteral("/usr/bin/python3"), helper, QLatin1String(c.mode),
                                             c.recent ? QStringLiteral("recent") : m_folder, shown, QLatin1String(c.name)},
                                            environment);
        X11Connection::Window dialog = 0, main = 0;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& client : m_desktop->clients()) {
                if (client.pid != program) continue;
                if (client.title == QStringLiteral("GTK file chooser")) dialog = client.window;
                if (client.title == QStringLiteral("GTK main window")) main = client.window;
            }
            return dialog && main;
        }));
        s_server->xdotool({QStringLiteral("windowactivate"), QString::number(dialog)});
        ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == dialog; }));

        std::optional<FileDialogTarget> target;
        ASSERT_TRUE(waitUntil([&] { return (target = FileDialogTarget::focused()).has_value(); }));
        EXPECT_TRUE(target->isFileChooser());
        std::optional<FinderSearchFolder> folder;
        if (c.recent) {
            folder = target->shownFolder();
            EXPECT_EQ(folder, std::nullopt) << (folder && folder->path ? folder->path->toStdString() : std::string());
        } else {
            ASSERT_TRUE(waitUntil([&] { return (folder = target->shownFolder()) && folder->path == m_folder; }))
                << (folder && folder->path ? folder->path->toStdString() : std::string("no folder"));
            EXPECT_EQ(folder->title, QStringLiteral("项目 2026"));
        }

        // The panel had the focus: the navigation waits for the dialog to have it again, which
        // the window manager gives to the dialog or (xfwm4) to the dialog's parent window.
        front(standIn);
        std::optional<FileDialogTarget::Navigation> result;
        target->navigate(*folderURL, [&](FileDialogTarget::Navigation n) { result = n; });
        for (int i = 0; i < 5; ++i) m_host->sim().clock().advance(0.035);
        EXPECT_FALSE(result);
        // (The focus set on the parent directly: asked to activate it, the window managers pass the
        // request on to its modal dialog.)
        s_server->xdotool({parentTakesFocus ? QStringLiteral("windowfocus") : QStringLiteral("windowactivate"),
                           QString::number(parentTakesFocus ? main : dialog)});
        if (parentTakesFocus) {
            ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == main; }));
        }
        // The program's clock goes as fast as the dialog's (waitUntil looks every 20 ms): the
        // chooser takes the path on its own time.
        ASSERT_TRUE(waitUntil([&] {
            m_host->sim().clock().advance(0.02);
            return result.has_value();
        }));
        EXPECT_EQ(result, FileDialogTarget::Navigation::confirmed);
        QString written;
        EXPECT_TRUE(waitUntil([&] {
            QFile f(shown);
            return f.open(QIODevice::ReadOnly) && (written = QString::fromUtf8(f.readAll())) == drafts;
        })) << written.toStdString();
        EXPECT_EQ(m_desktop->activeWindow(), dialog);
        EXPECT_TRUE(target->isActive());
        if (*c.name) {
            const auto line = target->focusedLocationLine();
            ASSERT_TRUE(line);
            EXPECT_TRUE(waitUntil([&] { return AX::value<QString>(*line, QStringLiteral("AXValue")) == QLatin1String(c.name); }));
        }
        if (c.recent)
            grabScreen(
                QStringLiteral("places-gtk%1-file-chooser%2")
                    .arg(gtk == 4 ? QStringLiteral("4") : QString(), parentTakesFocus ? QStringLiteral("-xfwm") : QString()));
        s_server->kill(program);
    }
}

TEST_F(PlacesOverAccessibility, TheFrontFileManagerWindowTellsItsFolder)
{
    writeEntry(QStringLiteral("pcmanfm"), "Name=File Manager PCManFM\nStartupWMClass=Pcmanfm\n");
    folderHandler(QStringLiteral("pcmanfm"));
    QStringList environment = s_bus->clientEnvironment();
    environment << QStringLiteral("HOME=") + m_data.file(QStringLiteral("home")) << QStringLiteral("GTK_MODULES=gail:atk-bridge")
                << QStringLiteral("XDG_CONFIG_HOME=") + m_data.file(QStringLiteral("config"));
    const int manager = s_server->spawn({QStringLiteral("pcmanfm"), m_folder}, environment);
    front(manager);

    // pcmanfm builds its window in steps (its path bar may name the folder above for a moment):
    // the folder it was started in, once it shows it.
    std::optional<FinderSearchFolder> folder;
    ASSERT_TRUE(waitUntil([&] { return (folder = FinderSearchFolder::current()) && folder->path == m_folder; }))
        << (folder && folder->path ? folder->path->toStdString() : std::string("no folder"));
    EXPECT_EQ(folder->title, QStringLiteral("项目 2026"));
    EXPECT_EQ(folder->windowID, std::nullopt);
    // In front it has no dialog; from a dialog of another application it is read in the background.
    EXPECT_FALSE(FileDialogTarget::focused());
    const auto background = FinderSearchFolder::forFileDialog();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->path, m_folder);
    grabScreen(QStringLiteral("places-file-manager"));
}

// A GTK 3 program's open and save dialogs (what most Linux applications show): the folder they
// show is read from their path bar, and a folder picked for them lands in them through their
// location line, whether they show a folder or their recent files, with the dialog keeping the
// focus.
TEST_F(PlacesOverAccessibility, AFolderPickedForAGtkFileChooserLandsInIt) { pickFoldersForGtkChoosers(false); }

// GTK 4's dialogs (GNOME's own applications): the chooser and its path bar are fillers named by
// their widget types, and it tells no default button, so the line takes Return instead.
TEST_F(PlacesOverAccessibility, AFolderPickedForAGtk4FileChooserLandsInIt)
{
    if (!gtk4Installed()) {
        if (XServer::required()) GTEST_FAIL() << "GTK 4's introspection data is not installed (scripts/setup installs it)";
        GTEST_SKIP() << "GTK 4's introspection data is not installed";
    }
    pickFoldersForGtkChoosers(false, 4);
}

// The same under xfwm4, which gives the focus to the dialog's parent window when the panel hides:
// the dialog is raised again before anything is typed.
class PlacesOverAccessibilityOnXfwm : public PlacesOverAccessibility {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        s_server = XServer::startXfwm(&why).release();
        if (!s_server) {
            s_why = new QString(why);
            return;
        }
        s_busFolder = new TempFolder;
        s_bus = new AccessibilityBus(s_busFolder->path(), s_server->display());
    }
};

TEST_F(PlacesOverAccessibilityOnXfwm, AFolderPickedForAGtkFileChooserLandsInIt)
{
    pickFoldersForGtkChoosers(true);
    if (HasFatalFailure() || !gtk4Installed()) return;
    SCOPED_TRACE("GTK 4");
    pickFoldersForGtkChoosers(true, 4);
}

// The desktop portal's file chooser, which sandboxed applications and those that ask for the portal
// show (xdg-desktop-portal with its GTK backend: a GTK 3 chooser in a process of its own, with no
// parent window of the asking program), takes a picked folder as an application's own GTK dialog
// does, keeping the focus. The portal reads only a portals folder of the test's own.
TEST_F(PlacesOverAccessibility, AFolderPickedForThePortalsFileChooserLandsInIt)
{
    const QString frontend = QStringLiteral("/usr/libexec/xdg-desktop-portal");
    const QString backend = QStringLiteral("/usr/libexec/xdg-desktop-portal-gtk");
    if (!QFile::exists(frontend) || !QFile::exists(backend)) {
        if (XServer::required()) GTEST_FAIL() << "xdg-desktop-portal-gtk is not installed (scripts/setup installs it)";
        GTEST_SKIP() << "xdg-desktop-portal-gtk is not installed";
    }
    const QString portals = m_data.file(QStringLiteral("portals"));
    ASSERT_TRUE(QDir().mkpath(portals));
    {
        QFile f(portals + QStringLiteral("/gtk.portal"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                "Interfaces=org.freedesktop.impl.portal.FileChooser;\nUseIn=X-Tovrane-Test\n");
    }
    ASSERT_NO_FATAL_FAILURE(keysToDesktop());
    const QStringList environment = gtkEnvironment() << QStringLiteral("XDG_DESKTOP_PORTAL_DIR=") + portals
                                                     << QStringLiteral("XDG_CURRENT_DESKTOP=X-Tovrane-Test");

    const QString busName = QStringLiteral("portal-chooser-test");
    QDBusConnection bus = QDBusConnection::connectToBus(s_bus->sessionAddress(), busName);
    struct Disconnect {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect{busName};
    ASSERT_TRUE(bus.isConnected());
    const auto onBus = [&](const QString& name) {
        return waitUntil([&] { return bus.interface()->isServiceRegistered(name).value(); }, 20s);
    };
    const int gtk = s_server->spawn({backend}, environment);
    ASSERT_TRUE(onBus(QStringLiteral("org.freedesktop.impl.portal.desktop.gtk")));
    const int portal = s_server->spawn({frontend}, environment);
    ASSERT_TRUE(onBus(QStringLiteral("org.freedesktop.portal.Desktop")));

    QDBusMessage open = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("OpenFile"));
    open.setArguments({QString(), QStringLiteral("Portal chooser"), QVariantMap{}});
    QDBusPendingCall asked = bus.asyncCall(open);
    X11Connection::Window dialog = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& client : m_desktop->clients())
                if (client.title == QStringLiteral("Portal chooser")) dialog = client.window;
            return dialog != 0;
        },
        20s))
        << "no chooser window";
    EXPECT_TRUE(asked.isFinished() && !asked.isError()) << asked.error().message().toStdString();
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(dialog)});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == dialog; }));

    std::optional<FileDialogTarget> target;
    ASSERT_TRUE(waitUntil([&] { return (target = FileDialogTarget::focused()).has_value(); }, 20s));
    EXPECT_TRUE(target->isFileChooser());
    // Opened on its recent files (an open request names no folder), it shows none.
    std::optional<FinderSearchFolder> folder = target->shownFolder();
    EXPECT_EQ(folder, std::nullopt);

    const QString drafts = m_folder + QStringLiteral("/drafts");
    const auto folderURL = FileDialogTarget::folder(QUrl::fromLocalFile(drafts), true);
    ASSERT_TRUE(folderURL);
    std::optional<FileDialogTarget::Navigation> result;
    target->navigate(*folderURL, [&](FileDialogTarget::Navigation n) { result = n; });
    ASSERT_TRUE(waitUntil([&] {
        m_host->sim().clock().advance(0.02);
        return result.has_value();
    }));
    EXPECT_EQ(result, FileDialogTarget::Navigation::confirmed);
    EXPECT_TRUE(waitUntil([&] { return (folder = target->shownFolder()) && folder->path == drafts; }))
        << (folder && folder->path ? folder->path->toStdString() : std::string("no folder"));
    EXPECT_EQ(m_desktop->activeWindow(), dialog);
    grabScreen(QStringLiteral("places-portal-file-chooser"));
    s_server->kill(portal);
    s_server->kill(gtk);
}

// Thunar, the folder handler, tells its folder as the text of its location line (no path bar).
TEST_F(PlacesOverAccessibility, ThunarsWindowTellsItsFolder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
        if (XServer::required()) GTEST_FAIL() << "thunar is not installed (scripts/setup installs it)";
        GTEST_SKIP() << "thunar is not installed";
    }
    writeEntry(QStringLiteral("thunar"), "Name=Thunar File Manager\nName[zh_CN]=Thunar 文件管理器\nStartupWMClass=Thunar\n");
    folderHandler(QStringLiteral("thunar"));
    const int manager = s_server->spawn({QStringLiteral("thunar"), m_folder}, gtkEnvironment());
    front(manager);

    std::optional<FinderSearchFolder> folder;
    ASSERT_TRUE(waitUntil([&] { return (folder = FinderSearchFolder::current()) && folder->path == m_folder; }))
        << (folder && folder->path ? folder->path->toStdString() : std::string("no folder"));
    EXPECT_EQ(folder->title.section(QStringLiteral(" - "), 0, 0), QStringLiteral("项目 2026"));
    EXPECT_FALSE(FileDialogTarget::focused());
    grabScreen(QStringLiteral("places-thunar"));
    // With another folder handler, Thunar is not the file manager: nothing is read from it.
    writeEntry(QStringLiteral("pcmanfm"), "Name=File Manager PCManFM\nStartupWMClass=Pcmanfm\n");
    folderHandler(QStringLiteral("pcmanfm"));
    EXPECT_TRUE(waitUntil([&] { return !FinderSearchFolder::current(); }));
}

// Nautilus and Dolphin, where the machine has them (they are not among what the suite installs):
// the front window of the folder handler tells the folder it shows, Nautilus as the text of its
// location line, Dolphin by the buttons of its location bar (its home place, then the folder).
TEST_F(PlacesOverAccessibility, NautilusAndDolphinWindowsTellTheirFolders)
{
    // The user's home is the programs' (Dolphin's bar starts at the home place).
    ScopedEnvironment home("HOME", m_data.file(QStringLiteral("home")).toUtf8());
    struct Case {
        const char* program;
        const char* entry;
        QByteArray body;
    } cases[] = {
        {"nautilus", "org.gnome.Nautilus", "Name=Files\nName[zh_CN]=文件\n"},
        {"dolphin", "org.kde.dolphin", "Name=Dolphin\nStartupWMClass=dolphin\n"},
    };
    // The entries are in place before any window is told by its class.
    for (const Case& c : cases) writeEntry(QLatin1String(c.entry), c.body);
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        if (QStandardPaths::findExecutable(QLatin1String(c.program)).isEmpty()) continue;
        ++ran;
        folderHandler(QLatin1String(c.entry));
        QStringList environment = s_bus->clientEnvironment();
        environment << QStringLiteral("HOME=") + m_data.file(QStringLiteral("home"))
                    << QStringLiteral("XDG_CONFIG_HOME=") + m_data.file(QStringLiteral("config"))
                    << QStringLiteral("XDG_DATA_HOME=") + m_data.file(QStringLiteral("data"))
                    // GTK 4 draws with the processor here (Xvfb has no graphics card): through
                    // OpenGL in software each frame takes its main loop, and with it every
                    // accessibility answer, away for long on a busy computer; Cairo draws cheaply.
                    << QStringLiteral("GSK_RENDERER=cairo");
        const int manager = s_server->spawn({QLatin1String(c.program), m_folder}, environment);
        front(manager);
        std::optional<FinderSearchFolder> folder;
        EXPECT_TRUE(waitUntil([&] { return (folder = FinderSearchFolder::current()) && folder->path == m_folder; },
                              std::chrono::seconds(60)))
            << (folder && folder->path ? folder->path->toStdString() : std::string("no folder"));
        grabScreen(QStringLiteral("places-") + QLatin1String(c.program));
        s_server->kill(manager);
    }
    if (!ran) GTEST_SKIP() << "neither nautilus nor dolphin is installed";
}

// Path bars and location texts as toolkits give them.
TEST(AtSpiFolderViewTest, ReadsPathBarsAndLocations)
{
    TempFolder temp;
    ASSERT_TRUE(QDir().mkpath(temp.file(QStringLiteral("a/b"))));
    QFile file(temp.file(QStringLiteral("a/file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString root = QDir(temp.path()).canonicalPath();

    using Buttons = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(AtSpiFolderView::pathBarFolder(Buttons{{"/", false}, {"tmp", false}, {"x", true}, {"y", false}}),
              QStringLiteral("/tmp/x"));
    EXPECT_EQ(AtSpiFolderView::pathBarFolder(Buttons{{"/", false}, {"tmp", false}}), QStringLiteral("/tmp"));
    EXPECT_EQ(AtSpiFolderView::pathBarFolder(Buttons{{"/", true}, {"tmp", false}}), QStringLiteral("/"));
    // GTK 3 lists its bar from the deepest folder up to a root named in the user's language.
    EXPECT_EQ(AtSpiFolderView::pathBarFolder(Buttons{{"y", false}, {"x", true}, {"tmp", false}, {"文件系统根目录", false}}),
              QStringLiteral("/tmp/x"));
    EXPECT_EQ(AtSpiFolderView::pathBarFolder(Buttons{{"x", true}, {"tmp", false}, {"/", false}}), QStringLiteral("/tmp/x"));
    // Tool buttons are no bar: nothing checked, or only the last one.
    for (const Buttons& bad : {Buttons{}, Buttons{{"Home", false}, {"x", true}}, Buttons{{"Bold", false}, {"Italic", false}},
                               Buttons{{"Split View", false}}, Buttons{{"/", false}, {"..", true}},
                               Buttons{{"/", false}, {"a/b", true}}, Buttons{{"/", false}, {"", true}}})
        EXPECT_EQ(AtSpiFolderView::pathBarFolder(bad), std::nullopt);

    // KDE's location bar: a place's button, then the folders below it, in the one place that has
    // them.
    ASSERT_TRUE(QDir().mkpath(temp.file(QStringLiteral("home/a/b"))));
    const QString home = root + QStringLiteral("/home");
    struct Crumbs {
        QStringList crumbs;
        QStringList places;
        std::optional<QString> expected;
    } crumbCases[] = {
        {{"Home", "a", "b"}, {home, "/"}, home + "/a/b"},
        // The place alone: the place of its title, where there is one; none where any would do.
        {{"文档"}, {home + "/a"}, home + "/a"},
        {{"主文件夹"}, {home, "/"}, std::nullopt},
        {{"Root", "a"}, {root, "/"}, root + "/a"},
        {{"Home", "a"}, {home, root + "/home"}, home + "/a"},  // the same folder twice is one
        {{"Home", "a"}, {home, root}, std::nullopt},  // two places have an "a"
        {{"Home", "missing"}, {home, "/"}, std::nullopt},
        {{"Home", ".."}, {home, "/"}, std::nullopt},
        {{"Home", "a/b"}, {home, "/"}, std::nullopt},
        {{"Home", "a"}, {"relative", "/"}, std::nullopt},
        {{}, {home}, std::nullopt},
    };
    for (const Crumbs& c : crumbCases)
        EXPECT_EQ(AtSpiFolderView::placeCrumbsFolder(c.crumbs, c.places), c.expected) << c.crumbs.join('>').toStdString();

    EXPECT_EQ(AtSpiFolderView::existingFolder(root + QStringLiteral("/a/b/")), root + QStringLiteral("/a/b"));
    EXPECT_EQ(AtSpiFolderView::existingFolder(QUrl::fromLocalFile(root + QStringLiteral("/a")).toString()),
              root + QStringLiteral("/a"));
    EXPECT_EQ(AtSpiFolderView::existingFolder(QStringLiteral("  ") + root + QStringLiteral("/a/./b/.. ")),
              root + QStringLiteral("/a"));
    for (const QString& bad : {root + QStringLiteral("/a/file.txt"), root + QStringLiteral("/missing"), QStringLiteral("a/b"),
                               QStringLiteral("file.txt"), QStringLiteral("http://example.com/a"), QString()})
        EXPECT_EQ(AtSpiFolderView::existingFolder(bad), std::nullopt) << bad.toStdString();
}

}  // namespace x11tests
