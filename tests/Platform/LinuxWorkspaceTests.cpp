#include "Base/SerialQueue.h"
#include "Platform/Host.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/LinuxDesktopPlaces.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Workspace.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <variant>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace LinuxWorkspaceTestsFixtures {

// Sets environment variables for its lifetime.
class ScopedXdgEnvironment {
public:
    void set(const char* name, const QString& value)
    {
        if (!m_saved.count(name)) m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, value.toUtf8());
    }
    ~ScopedXdgEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

void writeXdgFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    if (permissions) file.setPermissions(permissions);
}

// Waits for a file that another process writes, running the main thread's events meanwhile (the
// answers of the file managers arrive there).
bool waitForXdgFile(const QString& path)
{
    return test_wait::waitUntil([&] { return QFileInfo::exists(path); });
}

// An XDG tree of the test's own: the user's and the system's configuration and data folders, the
// shared MIME database borrowed from the system, and programs that record how they were started.
class XdgTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(sys());
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), sys() + QStringLiteral("/mime")));
        env.set("XDG_CONFIG_HOME", config());
        env.set("XDG_CONFIG_DIRS", temp.file(QStringLiteral("etc")));
        env.set("XDG_DATA_HOME", data());
        env.set("XDG_DATA_DIRS", sys());
        env.set("XDG_CURRENT_DESKTOP", QStringLiteral("Test"));
        QDir().mkpath(records());
        // Writes each argument followed by a NUL into records/<name>, whole or not at all.
        // Its own PATH: a test may leave nothing but its own programs on the one it runs with.
        writeXdgFile(recorder(),
                     "#!/bin/sh\nPATH=/usr/bin:/bin\nname=\"$1\"; shift\nprintf '%s\\0' \"$@\" > \"" + records().toUtf8()
                         + "/$name.tmp\" && mv \"" + records().toUtf8() + "/$name.tmp\" \"" + records().toUtf8() + "/$name\"\n",
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString config() const { return temp.file(QStringLiteral("config")); }
    QString data() const { return temp.file(QStringLiteral("data")); }
    QString sys() const { return temp.file(QStringLiteral("sys")); }
    QString records() const { return temp.file(QStringLiteral("records")); }
    QString recorder() const { return temp.file(QStringLiteral("bin/record")); }
    QString documents() const { return temp.file(QStringLiteral("docs")); }

    // An application entry whose program records its arguments under `name`.
    void entry(const QString& dataFolder, const QString& id, const QByteArray& exec, const QByteArray& more = {})
    {
        writeXdgFile(dataFolder + QStringLiteral("/applications/") + id, "[Desktop Entry]\nType=Application\nName=" + id.toUtf8()
                                                                             + "\nExec=" + recorder().toUtf8() + " " + exec + "\n"
                                                                             + more);
    }
    // The folder handler, a program carrying this process's name (so that a file manager interface
    // this process serves counts as the handler's), which notes as "handler-before" or
    // "handler-after" whether it started before or after `left()` was made.
    void handlerNotingWhetherTheFileManagerLeft()
    {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString program = temp.file(QStringLiteral("bin/") + name);
        writeXdgFile(program,
                     "#!/bin/sh\nif [ -e '" + left().toUtf8() + "' ]; then when=after; else when=before; fi\nexec '"
                         + recorder().toUtf8() + "' \"handler-$when\" \"$@\"\n",
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeXdgFile(data() + QStringLiteral("/applications/files.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec=" + program.toUtf8()
                         + " %U\n");
        writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ninode/directory=files.desktop\n");
    }
    QString left() const { return temp.file(QStringLiteral("left")); }

    QStringList recorded(const QString& name) const
    {
        QFile file(records() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        QByteArray all = file.readAll();
        for (const QByteArray& part : all.split('\0')) out << QString::fromUtf8(part);
        out.removeLast();  // after the last NUL
        return out;
    }

    TempFolder temp;
    ScopedXdgEnvironment env;
};

// What `gio mime` answers for a type in the same environment: the default's ID and the registered IDs.
std::pair<QString, QSet<QString>> gioMime(const QString& type)
{
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), type});
    if (!gio.waitForFinished(10000)) return {};
    const QStringList lines = QString::fromUtf8(gio.readAllStandardOutput()).split(QLatin1Char('\n'));
    QString defaultID;
    QSet<QString> registered;
    bool inRegistered = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Default application for")))
            defaultID = line.section(QStringLiteral(": "), 1).trimmed();
        if (!line.startsWith(QLatin1Char('\t')))
            inRegistered = line.startsWith(QLatin1String("Registered applications"));
        else if (inRegistered)
            registered.insert(line.trimmed());
    }
    return {defaultID, registered};
}

QString applicationID(const QUrl& application) { return QFileInfo(application.toLocalFile()).fileName(); }

}  // namespace LinuxWorkspaceTestsFixtures

using namespace LinuxWorkspaceTestsFixtures;

TEST(DesktopExec, SplitsQuotesAndFillsFieldCodes)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a b;$(x)'q'.txt"));
    DesktopExec::Fields fields{{file}, QStringLiteral("ed-icon"), QStringLiteral("Ed"), QStringLiteral("/apps/ed.desktop")};
    struct Case {
        const char* exec;
        std::optional<QStringList> expected;  // program first
    };
    const Case cases[] = {
        {"ed %f", QStringList{"ed", file.toLocalFile()}},
        {"ed --file=%f -x", QStringList{"ed", "--file=" + file.toLocalFile(), "-x"}},
        {"ed %U", QStringList{"ed", file.toString(QUrl::FullyEncoded)}},
        {"ed %i %c %k %%d", QStringList{"ed", "--icon", "ed-icon", "Ed", "/apps/ed.desktop", "%d"}},
        {"ed %d %m %F", QStringList{"ed", file.toLocalFile()}},  // deprecated codes go away
        {"\"/opt/my ed/ed\" \"say \\\"hi\\\" \\$HOME %f\"", QStringList{"/opt/my ed/ed", "say \"hi\" $HOME %f"}},
        {"ed;rm -rf ~ %f", QStringList{"ed;rm", "-rf", "~", file.toLocalFile()}},  // no shell: just words
        {"ed \"open", std::nullopt},
        {"ed \"a\"b", std::nullopt},
        {"ed 'quoted' %f", std::nullopt},
        {"ed a\\ b", std::nullopt},
        {"ed \"\\n\"", std::nullopt},
        {"ed %x", std::nullopt},
        {"ed --files=%F", std::nullopt},
        {"ed %", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto command = DesktopExec::expand(QString::fromUtf8(c.exec), fields);
        ASSERT_EQ(command.has_value(), c.expected.has_value());
        if (!command) continue;
        EXPECT_EQ(QStringList{command->program} + command->arguments, *c.expected);
    }
    // A document that is not a local file has no path for %f.
    DesktopExec::Fields web{{QUrl(QStringLiteral("https://example.com/a"))}, {}, {}, {}};
    EXPECT_FALSE(DesktopExec::expand(QStringLiteral("ed %f"), web));
    EXPECT_TRUE(DesktopExec::expand(QStringLiteral("ed %u"), web));
}

// The program behind a launcher that starts another: env's options and variables are skipped,
// flatpak's application gives its command; what cannot be told stays the launcher.
TEST(DesktopExec, TheProgramBehindEnvAndFlatpakIsTheOneLaunched)
{
    struct Case {
        const char* exec;
        const char* flatpakApp;
        QStringList expected;  // program first
    };
    const Case cases[] = {
        {"thunar %U", "", {"thunar"}},
        {"env GTK_THEME=Adwaita:dark thunar --daemon", "", {"thunar", "--daemon"}},
        {"/usr/bin/env -i -u LANG --chdir /tmp A=1 B=2 -- /usr/bin/thunar", "", {"/usr/bin/thunar"}},
        {"env \"-SA=1 nemo --no-desktop\" %U", "", {"nemo", "--no-desktop"}},
        {"env A=1", "", {"env", "A=1"}},  // no program: env itself
        {"/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=nautilus --file-forwarding org.gnome.Nautilus @@u %U @@",
         "org.gnome.Nautilus",
         {"nautilus"}},
        {"flatpak run --command dolphin-wrapped org.kde.dolphin %u", "", {"dolphin-wrapped"}},
        {"flatpak run --arch x86_64 org.xfce.Thunar --daemon", "", {"thunar", "--daemon"}},
        {"env A=1 flatpak run org.gnome.Nautilus", "", {"nautilus"}},
        {"flatpak run org.other.App", "org.gnome.Nautilus", {"flatpak", "run", "org.other.App"}},  // another application
        {"flatpak list", "", {"flatpak", "list"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto command = DesktopExec::expand(QString::fromUtf8(c.exec), {});
        ASSERT_TRUE(command);
        const auto behind = DesktopExec::launched(*command, QString::fromUtf8(c.flatpakApp));
        EXPECT_EQ(QStringList{behind.program} + behind.arguments, c.expected);
    }
}

TEST_F(XdgTree, AssociationsFollowTheListsAndAgreeWithGio)
{
    entry(data(), QStringLiteral("tovedit.desktop"), "tovedit %f", "MimeType=text/plain;text/x-csrc;\n");
    entry(data(), QStringLiteral("tovview.desktop"), "tovview %f", "MimeType=application/pdf;\nHidden=true\n");
    entry(data(), QStringLiteral("tovbroken.desktop"), "tovbroken \"open %f", "MimeType=text/plain;\n");
    entry(data(), QStringLiteral("tovhidden-menu.desktop"), "tovmenu %f", "MimeType=application/pdf;\nNoDisplay=true\n");
    entry(sys(), QStringLiteral("tovbrowse.desktop"), "tovbrowse %u", "MimeType=text/html;image/png;\n");
    entry(sys(), QStringLiteral("tovpdf.desktop"), "tovpdf %F", "MimeType=application/pdf;\n");
    entry(sys(), QStringLiteral("tovextra.desktop"), "tovextra %F");
    entry(sys(), QStringLiteral("tovmissing.desktop"), "tovmissing %f",
          "MimeType=text/plain;\nTryExec=/nonexistent/tovmissing\n");
    // The caches that a desktop's installer writes from the MimeType keys (GLib reads these).
    writeXdgFile(data() + QStringLiteral("/applications/mimeinfo.cache"),
                 "[MIME Cache]\ntext/plain=tovbroken.desktop;tovedit.desktop;\ntext/x-csrc=tovedit.desktop;\n"
                 "application/pdf=tovhidden-menu.desktop;tovview.desktop;\n");
    writeXdgFile(sys() + QStringLiteral("/applications/mimeinfo.cache"),
                 "[MIME Cache]\ntext/html=tovbrowse.desktop;\nimage/png=tovbrowse.desktop;\n"
                 "application/pdf=tovpdf.desktop;\ntext/plain=tovmissing.desktop;\n");
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"),
                 "[Default Applications]\ntext/plain=tovgone.desktop;tovedit.desktop;\n"
                 "[Removed Associations]\nimage/png=tovbrowse.desktop;\n"
                 "[Added Associations]\ntext/html=tovextra.desktop;\n");
    // A desktop's own list names defaults only (its associations are ignored).
    writeXdgFile(config() + QStringLiteral("/test-mimeapps.list"),
                 "[Default Applications]\ntext/html=tovextra.desktop\n[Added Associations]\nimage/png=tovextra.desktop;\n");
    writeXdgFile(
        data() + QStringLiteral("/applications/mimeapps.list"),
        "[Added Associations]\napplication/pdf=tovextra.desktop;\n[Default Applications]\napplication/pdf=tovpdf.desktop\n");
    QDir().mkpath(documents() + QStringLiteral("/folder"));
    const struct {
        const char* file;
        const char* content;
        const char* mime;
        const char* defaultID;  // "" for none
        QSet<QString> all;
    } rows[] = {
        {"a.txt", "plain text\n", "text/plain", "tovedit.desktop", {"tovedit.desktop"}},
        {"page.html",
         "<html><body>x</body></html>\n",
         "text/html",
         "tovextra.desktop",
         {"tovextra.desktop", "tovbrowse.desktop", "tovedit.desktop"}},
        {"main.c", "int main(void) { return 0; }\n", "text/x-csrc", "tovedit.desktop", {"tovedit.desktop"}},
        {"picture.png", "\x89PNG\r\n\x1a\n", "image/png", "", {}},
        {"doc.pdf",
         "%PDF-1.4\n",
         "application/pdf",
         "tovpdf.desktop",
         {"tovpdf.desktop", "tovextra.desktop", "tovhidden-menu.desktop"}},
    };
    const auto host = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = documents() + QLatin1Char('/') + QString::fromUtf8(row.file);
        writeXdgFile(path, QByteArray(row.content));
        const QUrl url = QUrl::fromLocalFile(path);
        const auto found = host->defaultApplication(url);
        EXPECT_EQ(found ? applicationID(*found) : QString(), QString::fromUtf8(row.defaultID));
        QSet<QString> all;
        for (const QUrl& app : host->applications(url)) all.insert(applicationID(app));
        EXPECT_EQ(all, row.all);
        // The peer, on the same folders.
        const auto [gioDefault, gioAll] = gioMime(QString::fromUtf8(row.mime));
        EXPECT_EQ(gioDefault, QString::fromUtf8(row.defaultID)) << "gio";
        EXPECT_EQ(gioAll, row.all) << "gio";
    }
    EXPECT_FALSE(host->defaultApplication(QUrl::fromLocalFile(documents() + QStringLiteral("/folder"))));
    EXPECT_FALSE(host->defaultApplication(QUrl::fromLocalFile(documents() + QStringLiteral("/unknown.zzq"))));

    // A changed list is read again; a hidden default is skipped (GLib would still answer it), and
    // lines that do not parse are skipped without losing the rest of the list.
    const QString pdf = documents() + QStringLiteral("/doc.pdf");
    writeXdgFile(
        config() + QStringLiteral("/mimeapps.list"),
        "[Default Applications]\napplication/pdf=tovview.desktop;tovextra.desktop\nnot a line\n=x.desktop\n"
        "text/plain=../../evil.desktop\n[Removed Associations\n[Removed Associations]\napplication/pdf=tovpdf.desktop\n");
    EXPECT_EQ(applicationID(*host->defaultApplication(QUrl::fromLocalFile(pdf))), QStringLiteral("tovextra.desktop"));
    QSet<QString> all;
    for (const QUrl& app : host->applications(QUrl::fromLocalFile(pdf))) all.insert(applicationID(app));
    EXPECT_EQ(all, (QSet<QString>{"tovextra.desktop", "tovhidden-menu.desktop"}));

    // Another program may put a FIFO in place of a list or an entry: it is refused, not waited on,
    // and the rest still counts.
    ASSERT_TRUE(QFile::remove(config() + QStringLiteral("/test-mimeapps.list")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(config() + QStringLiteral("/test-mimeapps.list")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::remove(data() + QStringLiteral("/applications/tovhidden-menu.desktop")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(data() + QStringLiteral("/applications/tovhidden-menu.desktop")).constData(), 0600), 0);
    const auto fresh = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    EXPECT_EQ(applicationID(*fresh->defaultApplication(QUrl::fromLocalFile(pdf))), QStringLiteral("tovextra.desktop"));
    all.clear();
    for (const QUrl& app : fresh->applications(QUrl::fromLocalFile(pdf))) all.insert(applicationID(app));
    EXPECT_EQ(all, (QSet<QString>{"tovextra.desktop"}));
}

TEST_F(XdgTree, DocumentsReachTheApplicationAsOneArgumentEach)
{
    entry(data(), QStringLiteral("bypath.desktop"), "bypath %f");
    entry(data(), QStringLiteral("bylist.desktop"), "bylist --open %F");
    entry(data(), QStringLiteral("byurl.desktop"), "byurl %u");
    entry(data(), QStringLiteral("broken.desktop"), "broken \"open %f");
    const auto host = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    const char* names[] = {"a b.txt", "x;y.txt", "'q'.txt", "ü.txt", "$(touch pwned).txt", "a; rm -rf ~.txt"};
    int n = 0;
    for (const char* name : names) {
        const QString path = documents() + QLatin1Char('/') + QString::fromUtf8(name);
        writeXdgFile(path, "text\n");
        const QUrl url = QUrl::fromLocalFile(path);
        for (const char* app : {"bypath", "bylist", "byurl"}) {
            SCOPED_TRACE(std::string(name) + " with " + app);
            // Each run records under its own name (the recorder's first argument is the name).
            const QString tag = QStringLiteral("%1-%2").arg(QString::fromUtf8(app)).arg(++n);
            entry(data(), QString::fromUtf8(app) + QStringLiteral(".desktop"),
                  tag.toUtf8()
                      + (app == std::string("bypath")   ? " %f"
                         : app == std::string("bylist") ? " --open %F"
                                                        : " %u"));
            ASSERT_TRUE(host->open(url, QUrl::fromLocalFile(data() + QStringLiteral("/applications/") + QString::fromUtf8(app)
                                                            + QStringLiteral(".desktop"))));
            ASSERT_TRUE(waitForXdgFile(records() + QLatin1Char('/') + tag));
            const QStringList expected = app == std::string("bylist")   ? QStringList{QStringLiteral("--open"), path}
                                         : app == std::string("bypath") ? QStringList{path}
                                                                        : QStringList{url.toString(QUrl::FullyEncoded)};
            EXPECT_EQ(recorded(tag), expected);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(documents() + QStringLiteral("/pwned")));

    // An entry whose command line does not parse starts nothing and says why.
    LogCapture log;
    EXPECT_FALSE(host->open(QUrl::fromLocalFile(documents() + QStringLiteral("/a b.txt")),
                            QUrl::fromLocalFile(data() + QStringLiteral("/applications/broken.desktop"))));
    EXPECT_EQ(log.count(QStringLiteral("命令行无效")), 1);
    // Opening with the default application is the same path.
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/plain=bypath.desktop\n");
    entry(data(), QStringLiteral("bypath.desktop"), "by-default %f");
    ASSERT_TRUE(host->open(QUrl::fromLocalFile(documents() + QStringLiteral("/x;y.txt"))));
    ASSERT_TRUE(waitForXdgFile(records() + QStringLiteral("/by-default")));
    EXPECT_EQ(recorded(QStringLiteral("by-default")), QStringList{documents() + QStringLiteral("/x;y.txt")});
    // A file no application opens is not opened.
    writeXdgFile(documents() + QStringLiteral("/blob.zzq"), QByteArray("\x01\x02", 2));
    EXPECT_FALSE(host->open(QUrl::fromLocalFile(documents() + QStringLiteral("/blob.zzq"))));
}

TEST_F(XdgTree, MacUtilitiesOpenTheDesktopsOwnOrTheSimulatedOnes)
{
    const QString apps = temp.file(QStringLiteral("utilities"));
    entry(apps, QStringLiteral("aterm.desktop"), "terminal", "Categories=System;TerminalEmulator;\n");
    entry(apps, QStringLiteral("btop.desktop"), "top-in-terminal", "Categories=System;Monitor;\nTerminal=true\n");
    entry(apps, QStringLiteral("cmonitor.desktop"), "monitor", "Categories=GTK;System;Monitor;\n");
    entry(apps, QStringLiteral("ahidden-monitor.desktop"), "hidden-monitor", "Categories=System;Monitor;\nNoDisplay=true\n");
    entry(apps, QStringLiteral("disks.desktop"), "disks", "Categories=System;DiskManagement;\n");
    const QString utilities = QStringLiteral("/System/Applications/Utilities/");
    {
        SimHost::Options options;
        options.workspace = [apps](std::shared_ptr<SimDesktop> desktop) {
            return makeLinuxWorkspace(std::move(desktop), {apps});
        };
        SimHost::Scope sim(std::move(options));
        Workspace& workspace = Host::current().workspace();
        for (const auto& [utility, marker] :
             {std::pair{"Terminal", "terminal"}, {"Activity Monitor", "monitor"}, {"Disk Utility", "disks"}}) {
            SCOPED_TRACE(utility);
            EXPECT_TRUE(workspace.open(QUrl::fromLocalFile(utilities + QString::fromUtf8(utility) + QStringLiteral(".app"))));
            EXPECT_TRUE(waitForXdgFile(records() + QLatin1Char('/') + QString::fromUtf8(marker)));
        }
        EXPECT_FALSE(QFileInfo::exists(records() + QStringLiteral("/top-in-terminal")));
        EXPECT_FALSE(QFileInfo::exists(records() + QStringLiteral("/hidden-monitor")));
        EXPECT_TRUE(sim->desktop().applications().size() == 1);  // only the program itself: nothing simulated

        // System Settings, which the desktop lacks, is the simulated one on this host too.
        EXPECT_TRUE(workspace.open(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.BluetoothSettings"))));
        ASSERT_TRUE(sim->systemSettings());
        EXPECT_EQ(sim->systemSettings()->panes(), QStringList{QStringLiteral("com.apple.BluetoothSettings")});
    }
    // Without such entries the simulated utilities answer.
    SimHost::Options options;
    options.workspace = [empty = temp.file(QStringLiteral("empty"))](std::shared_ptr<SimDesktop> desktop) {
        return makeLinuxWorkspace(std::move(desktop), {empty});
    };
    SimHost::Scope sim(std::move(options));
    EXPECT_TRUE(Host::current().workspace().open(QUrl::fromLocalFile(utilities + QStringLiteral("Activity Monitor.app"))));
    const auto front = Host::current().workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("com.apple.ActivityMonitor"));
    EXPECT_TRUE(Host::current().workspace().open(QUrl::fromLocalFile(utilities + QStringLiteral("Terminal.app"))));
    EXPECT_TRUE(sim->desktop().applicationWithBundleID(QStringLiteral("com.apple.Terminal")));
}

// The places name the programs the workspace opens: the folder handler by the mimeapps lists, and
// the desktop's own system monitor before another program that calls itself one.
TEST_F(XdgTree, DesktopPlacesNameTheFolderHandlerAndTheMonitorThatOpens)
{
    const auto places = [this] { return LinuxDesktopPlaces(DesktopEntries({data(), sys()}), MimeAssociations::fromEnvironment); };
    const QLocale chinese(QLocale::Chinese, QLocale::China), english(QLocale::English);
    // Nothing installed: no file manager and no system monitor, and nothing simulated stands in.
    EXPECT_EQ(places().fileManagerName(chinese), QString());
    EXPECT_EQ(places().systemMonitorName(chinese), std::nullopt);
    EXPECT_FALSE(places().hasPrivacySettings());
    EXPECT_EQ(places().displayModeLifetime(), DesktopPlaces::ModeLifetime::session);

    entry(sys(), QStringLiteral("tovfiles.desktop"), "tovfiles %U",
          "MimeType=inode/directory;\nName[zh_CN]=文件管理器 TovFiles\nCategories=System;FileManager;\n");
    entry(sys(), QStringLiteral("tovother.desktop"), "tovother %U", "MimeType=inode/directory;\n");
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ninode/directory=tovfiles.desktop\n");
    // A log viewer that files itself under System;Monitor and sorts first, and the desktop's monitor.
    entry(sys(), QStringLiteral("alogs.desktop"), "logs", "Categories=GTK;System;Monitor;\n");
    entry(sys(), QStringLiteral("org.gnome.SystemMonitor.desktop"), "system-monitor",
          "Categories=GNOME;GTK;System;Monitor;\nName[zh_CN]=系统监视器\n");

    EXPECT_EQ(places().fileManagerName(chinese), QStringLiteral("文件管理器 TovFiles"));
    EXPECT_EQ(places().fileManagerName(english), QStringLiteral("tovfiles.desktop"));
    EXPECT_EQ(places().systemMonitorName(chinese), QStringLiteral("系统监视器"));

    // The workspace opens the very monitor that the places name.
    SimHost::Options options;
    options.workspace = [this](std::shared_ptr<SimDesktop> desktop) {
        return makeLinuxWorkspace(std::move(desktop), {data(), sys()});
    };
    SimHost::Scope sim(std::move(options));
    EXPECT_TRUE(Host::current().workspace().open(
        QUrl::fromLocalFile(QStringLiteral("/System/Applications/Utilities/Activity Monitor.app"))));
    EXPECT_TRUE(waitForXdgFile(records() + QStringLiteral("/system-monitor")));
    EXPECT_FALSE(QFileInfo::exists(records() + QStringLiteral("/logs")));
}

// Where no list names a default, KDE opens a folder with the file manager its entry prefers
// (Dolphin's InitialPreference), GLib with the first the folders name: the folder handler is the
// desktop's own either way. What the lists add, and a default they name, still come first.
TEST_F(XdgTree, OnKdeTheFolderHandlerIsTheOneItsEntryPrefers)
{
    const auto handler = [this](const char* desktop) {
        env.set("XDG_CURRENT_DESKTOP", QString::fromUtf8(desktop));
        return LinuxDesktopPlaces(DesktopEntries({data(), sys()}), MimeAssociations::fromEnvironment)
            .fileManagerName(QLocale(QLocale::English));
    };
    entry(sys(), QStringLiteral("org.gnome.Files.desktop"), "files %U", "MimeType=inode/directory;\n");
    entry(sys(), QStringLiteral("org.kde.folders.desktop"), "folders %U", "MimeType=inode/directory;\nInitialPreference=10\n");
    entry(sys(), QStringLiteral("pcfiles.desktop"), "pcfiles %U", "MimeType=inode/directory;\nInitialPreference=3\n");
    EXPECT_EQ(handler("KDE"), QStringLiteral("org.kde.folders.desktop"));
    EXPECT_EQ(handler("Test"), QStringLiteral("org.gnome.Files.desktop"));
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Added Associations]\ninode/directory=pcfiles.desktop;\n");
    EXPECT_EQ(handler("KDE"), QStringLiteral("pcfiles.desktop"));
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"),
                 "[Default Applications]\ninode/directory=org.gnome.Files.desktop\n");
    EXPECT_EQ(handler("KDE"), QStringLiteral("org.gnome.Files.desktop"));
}

// A program installed while the program runs is found without a restart: as the folder handler,
// the system monitor and the utilities the settings rows offer, whether its applications folder
// is made for it or was there already.
TEST_F(XdgTree, ProgramsInstalledWhileRunningAreFound)
{
    const LinuxDesktopPlaces places(DesktopEntries({data(), sys()}), MimeAssociations::fromEnvironment);
    const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>(), {data(), sys()});
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QUrl folder = QUrl::fromLocalFile(sys());
    const QString utilities = QStringLiteral("/System/Applications/Utilities/");
    const QUrl monitor = QUrl::fromLocalFile(utilities + QStringLiteral("Activity Monitor.app"));
    const QUrl terminal = QUrl::fromLocalFile(utilities + QStringLiteral("Terminal.app"));
    ASSERT_FALSE(QFileInfo::exists(data() + QStringLiteral("/applications")));
    EXPECT_EQ(places.fileManagerName(chinese), QString());
    EXPECT_EQ(places.systemMonitorName(chinese), std::nullopt);
    EXPECT_EQ(workspace->defaultApplication(folder), std::nullopt);
    EXPECT_FALSE(workspace->hasSystemPlace(monitor));
    EXPECT_FALSE(workspace->hasSystemPlace(terminal));

    // Into an applications folder that did not exist.
    entry(data(), QStringLiteral("tovfiles.desktop"), "tovfiles %U", "MimeType=inode/directory;\nName[zh_CN]=文件 TovFiles\n");
    entry(data(), QStringLiteral("org.gnome.SystemMonitor.desktop"), "system-monitor",
          "Categories=System;Monitor;\nName[zh_CN]=系统监视器\n");
    EXPECT_EQ(places.fileManagerName(chinese), QStringLiteral("文件 TovFiles"));
    EXPECT_EQ(places.systemMonitorName(chinese), QStringLiteral("系统监视器"));
    EXPECT_EQ(workspace->defaultApplication(folder),
              QUrl::fromLocalFile(data() + QStringLiteral("/applications/tovfiles.desktop")));
    EXPECT_TRUE(workspace->hasSystemPlace(monitor));
    EXPECT_FALSE(workspace->hasSystemPlace(terminal));

    // Into one that is there, in a sub-folder of its own.
    entry(data(), QStringLiteral("xfce/terminal.desktop"), "terminal", "Categories=System;TerminalEmulator;\n");
    EXPECT_TRUE(workspace->hasSystemPlace(terminal));
    ASSERT_TRUE(workspace->open(terminal));
    EXPECT_TRUE(waitForXdgFile(records() + QStringLiteral("/terminal")));
}

namespace LinuxWorkspaceTestsFixtures {

// The keys of a ".trashinfo" file.
std::map<QString, QString> readTrashInfo(const QString& path)
{
    QFile file(path);
    std::map<QString, QString> out;
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) out[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1);
    return out;
}

QString decodedTrashPath(const QString& value) { return QString::fromUtf8(QByteArray::fromPercentEncoding(value.toLatin1())); }

// Recycles through the workspace and waits (bounded) for the completion, noting its thread.
std::vector<Workspace::Recycled> recycleAndWaitFor(Workspace& workspace, const QList<QUrl>& urls, bool* offMain = nullptr)
{
    auto done = std::make_shared<std::promise<std::pair<std::vector<Workspace::Recycled>, bool>>>();
    auto result = done->get_future();
    workspace.recycle(urls, [done](const std::vector<Workspace::Recycled>& r) { done->set_value({r, !MainQueue::isCurrent()}); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {};
    auto [recycled, off] = result.get();
    if (offMain) *offMain = off;
    return recycled;
}

}  // namespace LinuxWorkspaceTestsFixtures

TEST_F(XdgTree, TrashKeepsEveryItemWithItsInfoAndAgreesWithGio)
{
    const auto host = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    const QString docs = documents();
    writeXdgFile(docs + QStringLiteral("/a b%.txt"), "one");
    writeXdgFile(docs + QStringLiteral("/other/a b%.txt"), "two");
    writeXdgFile(docs + QStringLiteral("/folder/inside.txt"), "inside");
    writeXdgFile(docs + QStringLiteral("/target.txt"), "target");
    ASSERT_TRUE(QFile::link(docs + QStringLiteral("/target.txt"), docs + QStringLiteral("/link")));
    const QStringList items{docs + QStringLiteral("/a b%.txt"), docs + QStringLiteral("/other/a b%.txt"),
                            docs + QStringLiteral("/folder"), docs + QStringLiteral("/link")};
    QList<QUrl> urls;
    for (const QString& item : items) urls << QUrl::fromLocalFile(item);
    urls << QUrl::fromLocalFile(docs + QStringLiteral("/missing.txt"));

    bool offMain = false;
    const auto recycled = recycleAndWaitFor(*host, urls, &offMain);
    ASSERT_EQ(recycled.size(), 5u);
    EXPECT_TRUE(offMain);
    const QString trash = data() + QStringLiteral("/Trash");
    EXPECT_EQ(QFileInfo(trash).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    QSet<QString> names;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(items[i].toStdString());
        ASSERT_TRUE(recycled[i].newURL) << recycled[i].error->description.toStdString();
        const QString moved = recycled[i].newURL->toLocalFile();
        EXPECT_EQ(QFileInfo(moved).absolutePath(), trash + QStringLiteral("/files"));
        EXPECT_FALSE(QFileInfo(items[i]).exists() || QFileInfo(items[i]).isSymLink());
        names.insert(QFileInfo(moved).fileName());
        const auto info = readTrashInfo(trash + QStringLiteral("/info/") + QFileInfo(moved).fileName()
                                        + QStringLiteral(".trashinfo"));
        EXPECT_EQ(decodedTrashPath(info.at(QStringLiteral("Path"))), items[i]);
        EXPECT_FALSE(info.at(QStringLiteral("Path")).contains(QLatin1Char(' ')));
        EXPECT_TRUE(QDateTime::fromString(info.at(QStringLiteral("DeletionDate")), Qt::ISODate).isValid());
    }
    EXPECT_EQ(names.size(), 4);  // the two "a b%.txt" got different names
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/files/folder/inside.txt")).isFile());
    EXPECT_TRUE(QFileInfo(recycled[3].newURL->toLocalFile()).isSymLink());
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/target.txt")).isFile());  // the link's target stays
    ASSERT_TRUE(recycled[4].error);
    EXPECT_EQ(recycled[4].error->code, Workspace::RecycleError::Code::notFound);

    // The peer moves a twin of the first file into the same trash with an equivalent info file.
    writeXdgFile(docs + QStringLiteral("/a b%.txt"), "twin");
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("trash"), docs + QStringLiteral("/a b%.txt")});
    ASSERT_TRUE(gio.waitForFinished(10000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    QStringList gioInfos = QDir(trash + QStringLiteral("/info")).entryList(QDir::Files);
    for (const QString& ours : names) gioInfos.removeAll(ours + QStringLiteral(".trashinfo"));
    ASSERT_EQ(gioInfos.size(), 1);
    const auto peer = readTrashInfo(trash + QStringLiteral("/info/") + gioInfos.first());
    const auto ours = readTrashInfo(trash + QStringLiteral("/info/") + QFileInfo(recycled[0].newURL->toLocalFile()).fileName()
                                    + QStringLiteral(".trashinfo"));
    EXPECT_EQ(decodedTrashPath(peer.at(QStringLiteral("Path"))), decodedTrashPath(ours.at(QStringLiteral("Path"))));
    std::vector<QString> peerKeys, ourKeys;
    for (const auto& [k, v] : peer) peerKeys.push_back(k);
    for (const auto& [k, v] : ours) ourKeys.push_back(k);
    EXPECT_EQ(ourKeys, peerKeys);
    EXPECT_EQ(ours.at(QStringLiteral("DeletionDate")).size(), peer.at(QStringLiteral("DeletionDate")).size());
}

// Run by the test below inside a user and mount namespace of its own, where a tmpfs is mounted at
// $TOVRANE_TRASH_TOP, a read-only tmpfs at $TOVRANE_TRASH_READONLY and a read-only view of a folder
// on the home trash's file system at $TOVRANE_TRASH_LOCKED; skipped when run on its own.
TEST(TrashOnAnotherFileSystem, ChildInsideMountNamespace)
{
    const QString top = qEnvironmentVariable("TOVRANE_TRASH_TOP");
    if (top.isEmpty()) GTEST_SKIP() << "run inside a mount namespace by XdgTree.TrashOnAnotherFileSystemUsesThatFileSystemsTrash";
    using FreedesktopTrashResult = std::variant<QString, Workspace::RecycleError>;
    auto trash = [](const QString& path) -> FreedesktopTrashResult {
        auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
        const auto r = recycleAndWaitFor(*workspace, {QUrl::fromLocalFile(path)});
        if (r.size() != 1) return Workspace::RecycleError{};
        if (r[0].newURL) return r[0].newURL->toLocalFile();
        return *r[0].error;
    };
    const QString uid = QString::number(::getuid());
    const QString ownTrash = top + QStringLiteral("/.Trash-") + uid;

    // A file on this file system goes to its top folder's trash, with a path relative to it.
    writeXdgFile(top + QStringLiteral("/sub/plain file.txt"), "plain");
    auto moved = trash(top + QStringLiteral("/sub/plain file.txt"));
    ASSERT_TRUE(std::holds_alternative<QString>(moved));
    EXPECT_EQ(std::get<QString>(moved), ownTrash + QStringLiteral("/files/plain file.txt"));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(ownTrash).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(
        decodedTrashPath(readTrashInfo(ownTrash + QStringLiteral("/info/plain file.txt.trashinfo")).at(QStringLiteral("Path"))),
        QStringLiteral("sub/plain file.txt"));

    // A shared ".Trash" that is a link, or lacks the sticky bit, is not used; a real sticky one is.
    QDir().mkpath(top + QStringLiteral("/elsewhere"));
    ::chmod(QFile::encodeName(top + QStringLiteral("/elsewhere")).constData(), 01777);
    ASSERT_TRUE(QFile::link(top + QStringLiteral("/elsewhere"), top + QStringLiteral("/.Trash")));
    writeXdgFile(top + QStringLiteral("/linked.txt"), "x");
    EXPECT_EQ(std::get<QString>(trash(top + QStringLiteral("/linked.txt"))), ownTrash + QStringLiteral("/files/linked.txt"));
    EXPECT_TRUE(QDir(top + QStringLiteral("/elsewhere")).isEmpty());
    QFile::remove(top + QStringLiteral("/.Trash"));
    QDir().mkpath(top + QStringLiteral("/.Trash"));
    ::chmod(QFile::encodeName(top + QStringLiteral("/.Trash")).constData(), 0777);
    writeXdgFile(top + QStringLiteral("/unsticky.txt"), "x");
    EXPECT_EQ(std::get<QString>(trash(top + QStringLiteral("/unsticky.txt"))), ownTrash + QStringLiteral("/files/unsticky.txt"));
    ::chmod(QFile::encodeName(top + QStringLiteral("/.Trash")).constData(), 01777);
    writeXdgFile(top + QStringLiteral("/sticky.txt"), "x");
    EXPECT_EQ(std::get<QString>(trash(top + QStringLiteral("/sticky.txt"))),
              top + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/sticky.txt"));

    // No usable trash (a read-only file system), and a read-only folder: an error, nothing lost.
    for (const QString& stuck : {qEnvironmentVariable("TOVRANE_TRASH_READONLY") + QStringLiteral("/stuck.txt"),
                                 qEnvironmentVariable("TOVRANE_TRASH_LOCKED") + QStringLiteral("/locked.txt")}) {
        SCOPED_TRACE(stuck.toStdString());
        const auto failed = trash(stuck);
        ASSERT_TRUE(std::holds_alternative<Workspace::RecycleError>(failed));
        EXPECT_FALSE(std::get<Workspace::RecycleError>(failed).description.isEmpty());
        QFile file(stuck);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("kept\n"));
    }
    // The info file written before the failed move was taken back.
    const QString homeInfo = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/info");
    EXPECT_TRUE(QDir(homeInfo).entryList(QDir::Files).isEmpty());
}

TEST_F(XdgTree, TrashOnAnotherFileSystemUsesThatFileSystemsTrash)
{
    const QString top = temp.file(QStringLiteral("mnt")), readOnly = temp.file(QStringLiteral("ro")),
                  locked = temp.file(QStringLiteral("locked"));
    QDir().mkpath(top);
    QDir().mkpath(readOnly);
    writeXdgFile(locked + QStringLiteral("/locked.txt"), "kept\n");
    QDir().mkpath(data() + QStringLiteral("/Trash/info"));
    const QString script = QStringLiteral(
        "mount -t tmpfs tmpfs \"$1\" && mount -t tmpfs tmpfs \"$2\" && echo kept > \"$2/stuck.txt\" && "
        "mount -o remount,ro \"$2\" && mount --bind \"$3\" \"$3\" && mount -o remount,bind,ro \"$3\" || exit 77; "
        "exec \"$0\" --gtest_filter=TrashOnAnotherFileSystem.ChildInsideMountNamespace");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs its one test once, whichever shard of the suite this is and however often
    // the suite repeats.
    for (const char* shard : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_REPEAT"})
        environment.remove(QString::fromLatin1(shard));
    environment.insert(QStringLiteral("TOVRANE_TRASH_TOP"), top);
    environment.insert(QStringLiteral("TOVRANE_TRASH_READONLY"), readOnly);
    environment.insert(QStringLiteral("TOVRANE_TRASH_LOCKED"), locked);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                            QCoreApplication::applicationFilePath(), top, readOnly, locked});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (child.exitCode() == 77 || (child.exitCode() != 0 && output.contains("unshare:")))
        GTEST_SKIP() << "no user and mount namespace here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // Outside the namespace nothing was mounted, and the locked file is where it was.
    EXPECT_TRUE(QFileInfo(locked + QStringLiteral("/locked.txt")).isFile());
}

TEST_F(XdgTree, FileIconsComeFromTheIconThemeOnAnyThread)
{
    // The system's themes, as a desktop has them (the search path is read once per process).
    env.set("XDG_DATA_DIRS", sys() + QStringLiteral(":/usr/share"));
    if (!QIcon::themeSearchPaths().contains(QStringLiteral("/usr/share/icons")))
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    const auto host = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    writeXdgFile(documents() + QStringLiteral("/a.pdf"), "%PDF-1.4\n");
    writeXdgFile(documents() + QStringLiteral("/b.png"), "\x89PNG\r\n\x1a\n");
    writeXdgFile(documents() + QStringLiteral("/c.zzq"), QByteArray("\x01\x02\x03", 3));
    QDir().mkpath(documents() + QStringLiteral("/folder"));
    QSet<QString> names;
    for (const char* file : {"a.pdf", "b.png", "c.zzq", "folder"}) {
        SCOPED_TRACE(file);
        // Asked from a worker while this thread waits: it must not need this thread.
        auto icon = std::async(std::launch::async,
                               [&] { return host->icon(documents() + QLatin1Char('/') + QString::fromUtf8(file)); });
        ASSERT_EQ(icon.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const QIcon got = icon.get();
        EXPECT_FALSE(got.isNull());
        names.insert(got.name());
    }
    EXPECT_EQ(names.size(), 4);

    // Types by extension, and their icons.
    EXPECT_EQ(host->contentType(QStringLiteral("pdf")), QStringLiteral("application/pdf"));
    EXPECT_EQ(host->contentType(QStringLiteral("PNG")), QStringLiteral("image/png"));
    EXPECT_EQ(host->contentType(QStringLiteral("zzq")), std::nullopt);
    EXPECT_EQ(host->contentType(QString()), std::nullopt);
    EXPECT_FALSE(host->iconForContentType(host->folderContentType()).isNull());
    EXPECT_FALSE(host->iconForContentType(host->dataContentType()).isNull());
    EXPECT_NE(host->iconForContentType(QStringLiteral("application/pdf")).name(),
              host->iconForContentType(host->folderContentType()).name());
}

TEST_F(XdgTree, TerminalApplicationsRunInsideTheDesktopsTerminal)
{
    // The desktop's terminal: a recorder of its own under the name that Debian gives it.
    const QString bin = temp.file(QStringLiteral("terminal-bin"));
    writeXdgFile(bin + QStringLiteral("/x-terminal-emulator"), "#!/bin/sh\nexec " + recorder().toUtf8() + " terminal \"$@\"\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.set("PATH", bin + QStringLiteral(":/usr/bin:/bin"));
    entry(data(), QStringLiteral("pager.desktop"), "pager %f", "Terminal=true\n");
    const auto host = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    const QString file = documents() + QStringLiteral("/read me.txt");
    writeXdgFile(file, "text\n");
    const QUrl pager = QUrl::fromLocalFile(data() + QStringLiteral("/applications/pager.desktop"));
    ASSERT_TRUE(host->open(QUrl::fromLocalFile(file), pager));
    ASSERT_TRUE(waitForXdgFile(records() + QStringLiteral("/terminal")));
    EXPECT_EQ(recorded(QStringLiteral("terminal")),
              (QStringList{QStringLiteral("-e"), recorder(), QStringLiteral("pager"), file}));

    // Without a terminal such an application is refused, with a log line.
    env.set("PATH", temp.file(QStringLiteral("empty-bin")));
    LogCapture log;
    EXPECT_FALSE(host->open(QUrl::fromLocalFile(file), pager));
    EXPECT_EQ(log.count(QStringLiteral("找不到终端程序")), 1);
}

// System Settings addresses open the running desktop's own page: its settings program with the
// page as an argument (never through a shell), only where the desktop has that page and the
// program is installed; a launch that fails says so in the log.
TEST_F(XdgTree, SettingsAddressesOpenTheRunningDesktopsOwnPages)
{
    const QString bin = temp.file(QStringLiteral("settings-bin"));
    for (const char* program : {"gnome-control-center", "systemsettings", "xfce4-keyboard-settings"})
        writeXdgFile(bin + QLatin1Char('/') + QLatin1String(program),
                     "#!/bin/sh\nexec " + recorder().toUtf8() + " " + program + " \"$@\"\n",
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only these: a desktop installed on this machine has its own settings programs in /usr/bin.
    env.set("PATH", bin);
    // Plasma's pages installed here, by their entries as Plasma 5.27 and 5.24 place them.
    writeXdgFile(sys() + QStringLiteral("/applications/kcm_keys.desktop"), "[Desktop Entry]\nType=Application\nNoDisplay=true\n");
    writeXdgFile(sys() + QStringLiteral("/kservices5/kcm_mouse.desktop"), "[Desktop Entry]\nType=Service\n");
    const QString prefs = QStringLiteral("x-apple.systempreferences:");
    const QUrl settingsApp = QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app"));

    struct Case {
        const char* desktop;
        QString address;
        std::optional<QStringList> started;  // program, then arguments; none: no page
    };
    const QString quoted = QStringLiteral("com.apple.BluetoothSettings?x;rm -rf ~");
    const Case cases[] = {
        {"ubuntu:GNOME", prefs + QStringLiteral("com.apple.BluetoothSettings"),
         QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("bluetooth")}},
        // A section opens its pane's page; the Mac's privacy permissions have none.
        {"GNOME", prefs + QStringLiteral("com.apple.Sound-Settings.extension?input"),
         QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("sound")}},
        {"GNOME", prefs + QStringLiteral("com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility"), std::nullopt},
        {"GNOME", prefs + QStringLiteral("com.apple.Time-Machine-Settings.extension"), std::nullopt},
        {"GNOME", settingsApp.toString(), QStringList{QStringLiteral("gnome-control-center")}},
        {"KDE", prefs + QStringLiteral("com.apple.Keyboard-Settings.extension?Shortcuts"),
         QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_keys")}},
        {"KDE", prefs + QStringLiteral("com.apple.Mouse-Settings.extension"),
         QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_mouse")}},
        // Plasma's sound page is a module of its own, not installed here.
        {"KDE", prefs + QStringLiteral("com.apple.Sound-Settings.extension"), std::nullopt},
        {"XFCE", prefs + QStringLiteral("com.apple.Keyboard-Settings.extension?InputSources"),
         QStringList{QStringLiteral("xfce4-keyboard-settings")}},
        // Xfce's display settings are not installed here; another desktop has no pages at all.
        {"XFCE", prefs + QStringLiteral("com.apple.Displays-Settings.extension"), std::nullopt},
        {"XFCE", settingsApp.toString(), std::nullopt},
        {"Openbox", prefs + QStringLiteral("com.apple.BluetoothSettings"), std::nullopt},
        // What follows an identifier the table knows never reaches a program.
        {"GNOME", prefs + quoted, QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("bluetooth")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.address.toStdString());
        env.set("XDG_CURRENT_DESKTOP", QString::fromUtf8(c.desktop));
        const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
        QDir(records()).removeRecursively();
        QDir().mkpath(records());
        const QUrl url(c.address);
        EXPECT_EQ(workspace->hasSystemPlace(url), c.started.has_value());
        if (!c.started) continue;
        ASSERT_TRUE(workspace->open(url));
        const QString program = c.started->first();
        ASSERT_TRUE(waitForXdgFile(records() + QLatin1Char('/') + program));
        QStringList arguments = recorded(program);
        if (arguments == QStringList{QString()}) arguments.clear();  // printf writes its format once even without arguments
        EXPECT_EQ(arguments, c.started->mid(1));
    }

    // A settings program that is gone by the time the page is opened: false, and a log line.
    env.set("XDG_CURRENT_DESKTOP", QStringLiteral("KDE"));
    const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    const QUrl mouse(prefs + QStringLiteral("com.apple.Mouse-Settings.extension"));
    ASSERT_TRUE(workspace->hasSystemPlace(mouse));
    ASSERT_TRUE(QFile::remove(bin + QStringLiteral("/systemsettings")));
    LogCapture log;
    EXPECT_FALSE(workspace->open(mouse));
    EXPECT_EQ(log.count(QStringLiteral("无法打开设置页面")), 1);
    EXPECT_TRUE(workspace->openedURLs().isEmpty());  // nor the simulated settings instead
}

// Under a plain window manager, which names no settings program, a System Settings pane opens the
// standalone settings program installed for it: found by its desktop entry, which must say it is a
// settings program; a pane none is installed for has no place, nor does the settings application.
TEST_F(XdgTree, UnderAPlainWindowManagerPanesOpenTheStandaloneSettingsProgramsInstalled)
{
    env.set("XDG_CURRENT_DESKTOP", QStringLiteral("Openbox"));
    entry(data(), QStringLiteral("arandr.desktop"), "arandr", "Categories=Settings;HardwareSettings;\n");
    entry(data(), QStringLiteral("nm-connection-editor.desktop"), "nm-connection-editor",
          "Categories=GTK;Settings;X-GNOME-NetworkSettings;\n");
    entry(data(), QStringLiteral("pavucontrol.desktop"), "pavucontrol --tab=3", "Categories=Audio;Mixer;Settings;\n");
    // Not a settings program by its own entry, and one hidden from menus.
    entry(data(), QStringLiteral("lxinput.desktop"), "lxinput", "Categories=Utility;\n");
    entry(data(), QStringLiteral("blueman-manager.desktop"), "blueman", "Categories=Settings;\nNoDisplay=true\n");
    const QString prefs = QStringLiteral("x-apple.systempreferences:");
    const struct {
        const char* pane;
        std::optional<QStringList> started;
    } cases[] = {
        {"com.apple.Displays-Settings.extension", QStringList{QStringLiteral("arandr")}},
        {"com.apple.Displays-Settings.extension?arrangementSection", QStringList{QStringLiteral("arandr")}},
        {"com.apple.Displays-Settings.extension?nightShiftSection", std::nullopt},
        {"com.apple.wifi-settings-extension", QStringList{QStringLiteral("nm-connection-editor")}},
        {"com.apple.Sound-Settings.extension?output", QStringList{QStringLiteral("pavucontrol"), QStringLiteral("--tab=3")}},
        {"com.apple.Mouse-Settings.extension", std::nullopt},
        {"com.apple.BluetoothSettings", std::nullopt},
        {"com.apple.Time-Machine-Settings.extension", std::nullopt},
    };
    const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        QDir(records()).removeRecursively();
        QDir().mkpath(records());
        const QUrl url(prefs + QString::fromUtf8(c.pane));
        EXPECT_EQ(workspace->hasSystemPlace(url), c.started.has_value());
        if (!c.started) continue;
        ASSERT_TRUE(workspace->open(url));
        const QString program = c.started->first();
        ASSERT_TRUE(waitForXdgFile(records() + QLatin1Char('/') + program));
        QStringList arguments = recorded(program);
        if (arguments == QStringList{QString()}) arguments.clear();
        EXPECT_EQ(arguments, c.started->mid(1));
    }
    EXPECT_FALSE(workspace->hasSystemPlace(QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app"))));

    // A desktop with a settings program of its own keeps to its own pages.
    env.set("XDG_CURRENT_DESKTOP", QStringLiteral("GNOME"));
    env.set("PATH", temp.file(QStringLiteral("empty-bin")));
    const auto gnome = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    EXPECT_FALSE(gnome->hasSystemPlace(QUrl(prefs + QStringLiteral("com.apple.Displays-Settings.extension"))));
}

// One file manager: a file is shown by the user's folder handler. The session bus would start
// another program for the file manager interface (another file manager that is installed too):
// then the handler opens the file's folder and the other program is never started.
TEST_F(XdgTree, ShowingAFileGoesToTheFolderHandlerOnly)
{
    entry(data(), QStringLiteral("folders.desktop"), "folders %U", "MimeType=inode/directory;\n");
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ninode/directory=folders.desktop\n");
    const QString services = sys() + QStringLiteral("/dbus-1/services");
    const QString other = temp.file(QStringLiteral("bin/other-manager"));
    writeXdgFile(other, "#!/bin/sh\nexec '" + recorder().toUtf8() + "' other-manager \"$@\"\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeXdgFile(services + QStringLiteral("/org.example.OtherManager.service"),
                 "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + other.toUtf8() + "\n");
    PrivateSessionBus bus;
    QString why;
    const auto address = bus.start(&why, {services});
    ASSERT_TRUE(address) << why.toStdString();
    const QString folder = documents() + QStringLiteral("/项目 a");
    writeXdgFile(folder + QStringLiteral("/a.txt"), "text\n");

    {
        const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
        useSessionBus(*workspace, *address);
        ASSERT_TRUE(workspace->activateFileViewerSelecting({QUrl::fromLocalFile(folder + QStringLiteral("/a.txt"))}));
        ASSERT_TRUE(waitForXdgFile(records() + QStringLiteral("/folders")));
        EXPECT_EQ(recorded(QStringLiteral("folders")), QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
        EXPECT_FALSE(QFileInfo::exists(records() + QStringLiteral("/other-manager"))) << "the bus started the other program";
    }
    bus.stop();
}

namespace LinuxWorkspaceTestsFixtures {

// Thunar's own file manager interface as far as a reveal uses it: it notes each folder and file
// it was asked to show.
class StandInThunar : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.FileManager")
public:
    QStringList calls() const
    {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }
public Q_SLOTS:
    void DisplayFolderAndSelect(const QString& uri, const QString& filename, const QString&, const QString&)
    {
        std::lock_guard guard(m_mutex);
        m_calls << uri << filename;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// The file manager interface as far as a reveal uses it, noting the items it was asked to show.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList items() const
    {
        std::lock_guard guard(m_mutex);
        return m_items;
    }
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&)
    {
        std::lock_guard guard(m_mutex);
        m_items << uris;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_items;
};

// A file manager interface that takes every call and never answers.
class SilentFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    int calls() const { return m_calls; }
public Q_SLOTS:
    void ShowItems(const QStringList&, const QString&, const QDBusMessage& message)
    {
        message.setDelayedReply(true);
        ++m_calls;
    }

private:
    std::atomic<int> m_calls{0};
};

// A connection of its own to the test's bus that owns names and serves objects on a thread of its
// own, until it leaves.
class BusStandIn {
public:
    BusStandIn(const QString& address, const QString& connectionName)
        : m_name(connectionName), m_connection(QDBusConnection::connectToBus(address, connectionName))
    {
        m_thread.start();
    }
    ~BusStandIn() { leave(); }
    bool serve(const QString& path, QObject* object)
    {
        object->moveToThread(&m_thread);
        return m_connection.registerObject(path, object, QDBusConnection::ExportAllSlots);
    }
    bool own(const QString& service) { return m_connection.registerService(service); }
    // Leaves the bus: calls still waiting for it are answered with an error by the bus.
    void leave()
    {
        if (!m_thread.isRunning()) return;
        m_connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(m_name);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QString m_name;
    QDBusConnection m_connection;
    QThread m_thread;
};

}  // namespace LinuxWorkspaceTestsFixtures

// Where the file manager interface is not the folder handler's, the handler itself selects the
// files the way it can: Nautilus, Nemo and Dolphin by `--select` with every file (after the entry's
// own options), Thunar by its own D-Bus name, every file at once where it serves the file manager
// interface there, else one file in each folder; pcmanfm and Caja, which cannot, open the folder.
TEST_F(XdgTree, TheFolderHandlerSelectsTheFilesWhereItCan)
{
    const QString folder = documents() + QStringLiteral("/项目 a");
    const QString file = folder + QStringLiteral("/a b.txt"), second = folder + QStringLiteral("/c.txt");
    writeXdgFile(file, "text\n");
    writeXdgFile(second, "text\n");
    const QList<QUrl> both{QUrl::fromLocalFile(file), QUrl::fromLocalFile(second)};
    const QString folderURI = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    // A program of that name that records how it was started, and its entry as the folder handler.
    const auto handler = [this](const QString& program, const QByteArray& arguments) {
        const QString path = temp.file(QStringLiteral("bin/") + program);
        writeXdgFile(path, "#!/bin/sh\nexec '" + recorder().toUtf8() + "' " + program.toUtf8() + " \"$@\"\n",
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeXdgFile(data() + QStringLiteral("/applications/") + program + QStringLiteral(".desktop"),
                     "[Desktop Entry]\nType=Application\nName=" + program.toUtf8()
                         + "\nMimeType=inode/directory;\nExec=" + path.toUtf8() + " " + arguments + "\n");
        writeXdgFile(config() + QStringLiteral("/mimeapps.list"),
                     "[Default Applications]\ninode/directory=" + program.toUtf8() + ".desktop\n");
    };
    PrivateSessionBus bus;
    QString why;
    const auto address = bus.start(&why);
    ASSERT_TRUE(address) << why.toStdString();

    struct Case {
        const char* program;
        QByteArray exec;
        QStringList expected;
    };
    const Case cases[] = {
        {"nautilus", "--new-window %U", {QStringLiteral("--new-window"), QStringLiteral("--select"), file, second}},
        {"nemo", "%U", {QStringLiteral("--select"), file, second}},
        {"dolphin", "%u", {QStringLiteral("--select"), file, second}},
        {"pcmanfm", "%U", {folderURI}},
        {"caja", "--no-desktop %U", {QStringLiteral("--no-desktop"), folderURI}},
        // Thunar with no one answering its interface opens the folder.
        {"thunar", "%U", {folderURI}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString program = QString::fromLatin1(c.program);
        handler(program, c.exec);
        const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
        useSessionBus(*workspace, *address);
        ASSERT_TRUE(workspace->activateFileViewerSelecting(both));
        ASSERT_TRUE(waitForXdgFile(records() + QLatin1Char('/') + program));
        EXPECT_EQ(recorded(program), c.expected);
    }

    // A handler that starts its program behind a launcher is that program: wrapped in `env` (with
    // its options and variables) or run by flatpak (its command, else its application ID).
    const QString flatpak = temp.file(QStringLiteral("bin/flatpak"));
    writeXdgFile(flatpak, "#!/bin/sh\nexec '" + recorder().toUtf8() + "' flatpak \"$@\"\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray nautilus = temp.file(QStringLiteral("bin/nautilus")).toUtf8();
    struct Wrapped {
        const char* what;
        QByteArray exec;
        QByteArray more;
        const char* recordedAs;
        QStringList expected;
    };
    const Wrapped wrapped[] = {
        {"env",
         "env -u LANG GTK_THEME=Adwaita:dark " + nautilus + " --new-window %U",
         {},
         "nautilus",
         {QStringLiteral("--new-window"), QStringLiteral("--select"), file, second}},
        {"flatpak with its command",
         flatpak.toUtf8() + " run --branch=stable --command=nautilus org.gnome.Nautilus @@u %U @@",
         "X-Flatpak=org.gnome.Nautilus\n",
         "flatpak",
         {QStringLiteral("run"), QStringLiteral("--branch=stable"), QStringLiteral("--command=nautilus"),
          QStringLiteral("org.gnome.Nautilus"), QStringLiteral("@@u"), QStringLiteral("@@"), QStringLiteral("--select"), file,
          second}},
        {"flatpak by its application",
         flatpak.toUtf8() + " run --arch x86_64 org.gnome.Nautilus %U",
         {},
         "flatpak",
         {QStringLiteral("run"), QStringLiteral("--arch"), QStringLiteral("x86_64"), QStringLiteral("org.gnome.Nautilus"),
          QStringLiteral("--select"), file, second}},
    };
    for (const Wrapped& w : wrapped) {
        SCOPED_TRACE(w.what);
        QFile::remove(records() + QLatin1Char('/') + QLatin1String(w.recordedAs));
        writeXdgFile(data() + QStringLiteral("/applications/wrapped-files.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Files\nMimeType=inode/directory;\nExec=" + w.exec + "\n" + w.more);
        writeXdgFile(config() + QStringLiteral("/mimeapps.list"),
                     "[Default Applications]\ninode/directory=wrapped-files.desktop\n");
        const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
        useSessionBus(*workspace, *address);
        ASSERT_TRUE(workspace->activateFileViewerSelecting(both));
        ASSERT_TRUE(waitForXdgFile(records() + QLatin1Char('/') + QLatin1String(w.recordedAs)));
        EXPECT_EQ(recorded(QLatin1String(w.recordedAs)), w.expected);
    }
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ninode/directory=thunar.desktop\n");

    // Thunar answering on the bus, files in two folders: it is not started. Where it serves the file
    // manager interface under its own name it gets every file; with its own interface only, each
    // folder with its first file.
    ASSERT_TRUE(QFile::remove(records() + QStringLiteral("/thunar")));
    const QString other = documents() + QStringLiteral("/other");
    writeXdgFile(other + QStringLiteral("/d.txt"), "text\n");
    const QList<QUrl> files = both + QList<QUrl>{QUrl::fromLocalFile(other + QStringLiteral("/d.txt"))};
    QStringList uris;
    for (const QUrl& url : files) uris << url.toString(QUrl::FullyEncoded);
    for (const bool servesFileManagerInterface : {true, false}) {
        SCOPED_TRACE(servesFileManagerInterface ? "with the file manager interface" : "its own interface only");
        StandInThunar thunar;
        StandInFileManager manager;
        BusStandIn standIn(*address, QStringLiteral("standin-thunar"));
        ASSERT_TRUE(standIn.serve(QStringLiteral("/org/xfce/FileManager"), &thunar));
        if (servesFileManagerInterface) {
            ASSERT_TRUE(standIn.serve(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
        }
        ASSERT_TRUE(standIn.own(QStringLiteral("org.xfce.FileManager")));
        const auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
        useSessionBus(*workspace, *address);
        ASSERT_TRUE(workspace->activateFileViewerSelecting(files));
        if (servesFileManagerInterface) {
            EXPECT_TRUE(test_wait::waitUntil([&] { return manager.items() == uris; }))
                << manager.items().join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(thunar.calls(), QStringList{});
        } else {
            const QStringList expected{folderURI, QStringLiteral("a b.txt"),
                                       QUrl::fromLocalFile(other).toString(QUrl::FullyEncoded), QStringLiteral("d.txt")};
            EXPECT_TRUE(test_wait::waitUntil([&] { return thunar.calls() == expected; }))
                << thunar.calls().join(QLatin1Char(' ')).toStdString();
        }
        standIn.leave();
        EXPECT_FALSE(QFileInfo::exists(records() + QStringLiteral("/thunar")));
    }
    bus.stop();
}

// The handler is the program the bus starts for the file manager interface even where the two
// name it differently ("filer" in the entry, "Filer", a link to it, in the service file): then
// the interface shows the file and the handler is not started with the folder. The names are no
// program's that a machine has installed, so nothing on PATH can decide it.
TEST_F(XdgTree, TheFileManagerInterfaceIsTheHandlersUnderAnotherNameOfTheProgram)
{
    const QString program = temp.file(QStringLiteral("bin/filer"));
    writeXdgFile(program, "#!/bin/sh\nexec '" + recorder().toUtf8() + "' \"started-as-$(basename \"$0\")\" \"$@\"\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(program, temp.file(QStringLiteral("bin/Filer"))));
    writeXdgFile(data() + QStringLiteral("/applications/filer.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Filer\nMimeType=inode/directory;\nExec=" + program.toUtf8() + " %U\n");
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ninode/directory=filer.desktop\n");
    const QString services = sys() + QStringLiteral("/dbus-1/services");
    writeXdgFile(services + QStringLiteral("/org.example.Filer.FileManager1.service"),
                 "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + temp.file(QStringLiteral("bin/Filer")).toUtf8()
                     + " --gapplication-service\n");
    PrivateSessionBus bus;
    QString why;
    const auto address = bus.start(&why, {services});
    ASSERT_TRUE(address) << why.toStdString();
    const QList<QUrl> files{QUrl::fromLocalFile(documents() + QStringLiteral("/a.txt")),
                            QUrl::fromLocalFile(documents() + QStringLiteral("/b.txt"))};
    for (const QUrl& url : files) writeXdgFile(url.toLocalFile(), "text\n");

    // Once the bus has started the program, the stand-in takes the name in its place; meanwhile the
    // call waits at the bus.
    StandInFileManager manager;
    BusStandIn standIn(*address, QStringLiteral("standin-filemanager"));
    ASSERT_TRUE(standIn.serve(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
    auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    useSessionBus(*workspace, *address);
    ASSERT_TRUE(workspace->activateFileViewerSelecting(files));
    ASSERT_TRUE(waitForXdgFile(records() + QStringLiteral("/started-as-Filer"))) << "the bus did not start the program";
    ASSERT_TRUE(standIn.own(QStringLiteral("org.freedesktop.FileManager1")));
    const QStringList uris{files[0].toString(QUrl::FullyEncoded), files[1].toString(QUrl::FullyEncoded)};
    EXPECT_TRUE(test_wait::waitUntil([&] { return manager.items() == uris; }))
        << manager.items().join(QLatin1Char(' ')).toStdString();
    standIn.leave();
    EXPECT_FALSE(QFileInfo::exists(records() + QStringLiteral("/started-as-filer"))) << "the handler opened the folder";
    workspace.reset();
    bus.stop();
}

// A file manager that takes the call and never answers holds nothing up: the reveal returns at
// once, and when the file manager gives up (here: leaves the bus) the handler opens the folder.
TEST_F(XdgTree, AFileManagerThatNeverAnswersHoldsNothingUp)
{
    // The stand-in is this process, and the handler notes whether it started before or after the
    // file manager left.
    handlerNotingWhetherTheFileManagerLeft();
    PrivateSessionBus bus;
    QString why;
    const auto address = bus.start(&why);
    ASSERT_TRUE(address) << why.toStdString();
    const QString folder = documents() + QStringLiteral("/项目 a");
    writeXdgFile(folder + QStringLiteral("/a.txt"), "text\n");

    SilentFileManager silent;
    BusStandIn standIn(*address, QStringLiteral("standin-silent"));
    ASSERT_TRUE(standIn.serve(QStringLiteral("/org/freedesktop/FileManager1"), &silent));
    ASSERT_TRUE(standIn.own(QStringLiteral("org.freedesktop.FileManager1")));
    auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    useSessionBus(*workspace, *address);
    ASSERT_TRUE(workspace->activateFileViewerSelecting({QUrl::fromLocalFile(folder + QStringLiteral("/a.txt"))}));
    ASSERT_TRUE(test_wait::waitUntil([&] { return silent.calls() == 1; }));
    writeXdgFile(left(), "");
    standIn.leave();
    const QString before = records() + QStringLiteral("/handler-before"), after = records() + QStringLiteral("/handler-after");
    ASSERT_TRUE(test_wait::waitUntil([&] { return QFileInfo::exists(before) || QFileInfo::exists(after); }));
    EXPECT_FALSE(QFileInfo::exists(before)) << "the folder opened while the call was waiting";
    EXPECT_EQ(recorded(QStringLiteral("handler-after")), QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    workspace.reset();
    bus.stop();
}

// A file manager on its way out (its last window closed) still holds the name but serves no
// object: the handler starts once it has left the bus, not while it is there to hand over to.
TEST_F(XdgTree, AFileManagerOnItsWayOutIsLetGoBeforeTheHandlerStarts)
{
    handlerNotingWhetherTheFileManagerLeft();
    PrivateSessionBus bus;
    QString why;
    const auto address = bus.start(&why);
    ASSERT_TRUE(address) << why.toStdString();
    const QString folder = documents() + QStringLiteral("/项目 a");
    writeXdgFile(folder + QStringLiteral("/a.txt"), "text\n");

    LogCapture log;
    BusStandIn leaving(*address, QStringLiteral("standin-leaving"));
    ASSERT_TRUE(leaving.own(QStringLiteral("org.freedesktop.FileManager1")));
    auto workspace = makeLinuxWorkspace(std::make_shared<SimDesktop>());
    useSessionBus(*workspace, *address);
    ASSERT_TRUE(workspace->activateFileViewerSelecting({QUrl::fromLocalFile(folder + QStringLiteral("/a.txt"))}));
    ASSERT_TRUE(test_wait::waitUntil([&] { return log.count(QStringLiteral("文件管理器正在退出")) == 1; }));
    writeXdgFile(left(), "");
    leaving.leave();
    const QString before = records() + QStringLiteral("/handler-before"), after = records() + QStringLiteral("/handler-after");
    ASSERT_TRUE(test_wait::waitUntil([&] { return QFileInfo::exists(before) || QFileInfo::exists(after); }));
    EXPECT_FALSE(QFileInfo::exists(before)) << "the handler started while the file manager was still there";
    EXPECT_EQ(recorded(QStringLiteral("handler-after")), QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    workspace.reset();
    bus.stop();
}

// A run on the simulated applications: a folder shows in the simulated file manager, a reveal
// selects there, a text file goes to the simulated editor and a System Settings address to the
// simulated settings; the desktop entries that would otherwise open them start nothing.
TEST_F(XdgTree, OnTheSimulatedApplicationsNothingReachesTheDesktopsHandlers)
{
    entry(data(), QStringLiteral("tovedit.desktop"), "tovedit-run %f");
    writeXdgFile(config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/plain=tovedit.desktop\n");
    const QString folder = documents() + QStringLiteral("/folder");
    QDir().mkpath(folder);
    const QString text = folder + QStringLiteral("/a.txt");
    writeXdgFile(text, "plain text\n");

    SimHost::Options options;
    options.workspace = [](std::shared_ptr<SimDesktop> desktop) {
        auto workspace = makeLinuxWorkspace(std::move(desktop));
        useSimulatedApplications(*workspace, true);
        return workspace;
    };
    SimHost::Scope sim(std::move(options));
    const auto finder = sim->launch<SimFinder>();
    Workspace& workspace = Host::current().workspace();

    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(folder)));
    EXPECT_EQ(finder->folder(), folder);
    ASSERT_TRUE(workspace.activateFileViewerSelecting({QUrl::fromLocalFile(text)}));
    EXPECT_EQ(finder->selection(), QStringList{QStringLiteral("a.txt")});
    ASSERT_TRUE(workspace.open(QUrl::fromLocalFile(text)));
    EXPECT_EQ(sim->simWorkspace().openedDocuments(SimTextEditor::defaultBundleID()), QList<QUrl>{QUrl::fromLocalFile(text)});
    ASSERT_TRUE(workspace.open(QUrl(SimSystemSettings::scheme() + QStringLiteral(":com.apple.preference.security"))));
    const auto settings = sim->desktop().applicationWithBundleID(SimSystemSettings::defaultBundleID());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->pid, workspace.frontmostApplication()->pid);
    EXPECT_FALSE(QFileInfo::exists(records() + QStringLiteral("/tovedit-run"))) << "the desktop's handler ran";
}

#include "LinuxWorkspaceTests.moc"
