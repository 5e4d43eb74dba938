// The search groups of the self-test as the program runs them: the application delegate with its
// real services (the file search panel over the real file-name index of a temporary home, the
// clipboard history, the event tap and engines) on the simulated desktop with its Finder, System
// Settings and the file dialog fixture, on the fake clock.
#include "App/AppDelegate.h"

#include "App/FileSearchServices.h"
#include "App/ProcessArguments.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Panel/FileSearchController.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/MenuTracking.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFileDialogApplication.h"
#include "Platform/Sim/SimFileDialogFixture.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "support/FakeClockAnimations.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace SelfTestSearchFixtures {

// Sets an environment variable for the fixture's life and puts back what was there.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        if (m_had) m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

class SearchRun : public ::testing::Test {
protected:
    TempFolder home;
    EnvironmentValue homeValue{"HOME", QFile::encodeName(home.path())};
    EnvironmentValue configValue{"XDG_CONFIG_HOME", QFile::encodeName(home.file(QStringLiteral(".config")))};
    EnvironmentValue dataValue{"XDG_DATA_HOME", QFile::encodeName(home.file(QStringLiteral(".local/share")))};
    EnvironmentValue cacheValue{"XDG_CACHE_HOME", QFile::encodeName(home.file(QStringLiteral(".cache")))};
    // The program's pasteboard over Qt's clipboard, as the running program has it: the panel's
    // search field pastes from Qt's clipboard.
    SimHost::Scope sim{linuxPasteboard()};
    LogCapture logs;
    // The panel's hover fades and other animations move with the fake clock.
    FakeClockAnimations animations{sim->clock()};
    std::shared_ptr<SimFinder> finder;
    std::unique_ptr<AppDelegate> delegate;
    // The program's file index, once it runs.
    std::shared_ptr<FileIndex> index;

    static SimHost::Options linuxPasteboard()
    {
        SimHost::Options options;
        options.pasteboard = makeLinuxPasteboard();
        startLinuxPasteboard(*options.pasteboard);
        return options;
    }

    SearchRun()
    {
        QDir().mkpath(home.file(QStringLiteral("Desktop")));
        QDir().mkpath(home.file(QStringLiteral("Downloads")));
        QDir().mkpath(home.file(QStringLiteral("Documents")));
        sim->deliverToOwnWindows(true);
        finder = sim->launch<SimFinder>();
        QDir().mkpath(home.file(QStringLiteral(".Trash")));
        finder->setTrash(home.file(QStringLiteral(".Trash")));
        sim->simPermissions().setHomeDirectory(home.path());
    }
    ~SearchRun() override
    {
        delegate.reset();
        ProcessArguments::set({});
        sim->deliverToOwnWindows(false);
    }

    void edit(const std::function<void(AppConfig&)>& change) { ConfigStore::shared().editConfig(change); }

    // Launches the program with the arguments and runs until its self-test asked to quit.
    void run(const QStringList& arguments, double limit = 150)
    {
        ProcessArguments::set(QStringList{QStringLiteral("Tovrane")} + arguments);
        delegate = std::make_unique<AppDelegate>(DelegateServices::program());
        const int before = sim->simApplication().terminateRequests();
        delegate->applicationDidFinishLaunching();
        if (ConfigStore::shared().config().fileSearch.enabled) index = FileIndex::shared();
        for (double t = 0; t < limit && sim->simApplication().terminateRequests() == before; t += 0.005) step();
        ASSERT_GT(sim->simApplication().terminateRequests(), before) << lines().join('\n').toStdString();
    }
    void step()
    {
        // The index scans and searches on threads of its own: what the last step gave them is
        // done, and its answers are on the main thread, before the clock moves on.
        if (index) {
            index->scanQueue().sync([] {});
            index->queue().sync([] {});
            index->searchQueue().sync([] {});
        }
        // So do the panel's lookups of a dialog's or a Finder window's folder, and the answers
        // of the moves to the Trash.
        if (delegate && delegate->hasFileSearch())
            if (FileSearchController* search = fileSearchController(&delegate->fileSearch())) search->finishLookups();
        sim->simWorkspace().finishRecycling();
        sim->clock().advance(0.005);
        animations.advance();
        sim->events().settle();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        sim->events().settle();
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) out << r.message.mid(3);
        return out.mid(seen);
    }
    // Forgets the lines said so far.
    void forgetLines() { seen += lines().size(); }
    qsizetype seen = 0;
    QStringList desktopFixtures() const
    {
        return QDir(home.file(QStringLiteral("Desktop")))
            .entryList({QStringLiteral("Tovrane自测-*")}, QDir::AllEntries | QDir::Hidden);
    }
};

}  // namespace SelfTestSearchFixtures

using namespace SelfTestSearchFixtures;

TEST_F(SearchRun, TheSystemSearchOpensBluetoothInSystemSettings)
{
    run({QStringLiteral("--self-test-system-search")});
    EXPECT_EQ(lines().back(), QStringLiteral("1 passed, 0 failed")) << lines().join('\n').toStdString();
    EXPECT_TRUE(lines().contains(QStringLiteral("✅ 输入口语并按回车打开系统蓝牙设置")));
    // The program came back to the front.
    EXPECT_TRUE(sim->desktop().frontApplication()->isOwn);
}

TEST_F(SearchRun, TheSystemSearchWithFileSearchOffSaysSoAndShowsNothing)
{
    edit([](AppConfig& c) { c.fileSearch.enabled = false; });
    run({QStringLiteral("--self-test-system-search")});
    const QStringList said = lines();
    ASSERT_EQ(said.size(), 4) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Tovrane 自测开始。")));
    EXPECT_EQ(said[1], QStringLiteral("❌ 系统功能搜索：搜索未开启"));
    EXPECT_EQ(said[3], QStringLiteral("0 passed, 1 failed"));
    EXPECT_TRUE(sim->simWorkspace().openedURLs().isEmpty());
}

TEST_F(SearchRun, WhenSystemSettingsNeverShowsItsWindowTheCheckFailsAndTheProgramGetsTheFrontBack)
{
    SimSystemSettings::Behaviour never;
    never.windowDelay.reset();
    sim->setSystemSettingsBehaviour(never);
    run({QStringLiteral("--self-test-system-search")});
    EXPECT_TRUE(lines().contains(QStringLiteral("❌ 输入口语并按回车打开系统蓝牙设置："))) << lines().join('\n').toStdString();
    EXPECT_EQ(lines().back(), QStringLiteral("0 passed, 1 failed"));
    // System Settings came forward without a window: the front goes back to where it was.
    EXPECT_TRUE(sim->desktop().frontApplication()->isOwn);
    EXPECT_TRUE(sim->desktop().applicationWithBundleID(SimSystemSettings::defaultBundleID()));
}

// --- The file search panel scenario ---

namespace SelfTestSearchFixtures {

// Takes a picture of the search panel with a row's context menu open above it, the first time one opens.
class MenuPicture {
public:
    explicit MenuPicture(QString path) : m_path(std::move(path))
    {
        m_observer = MenuTrackingCenter::application().addObserver([this](MenuTrackingCenter::Event event, QMenu* menu) {
            if (event != MenuTrackingCenter::Event::didBeginTracking || !menu || taken) return;
            QWidget* panel = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != menu && w->isVisible() && w->inherits("FileSearchPanel")) panel = w;
            if (!panel) return;
            const QRect area = panel->geometry().united(menu->geometry());
            QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(236, 236, 236));
            QPainter painter(&image);
            painter.drawPixmap(panel->geometry().topLeft() - area.topLeft(), panel->grab());
            painter.drawPixmap(menu->geometry().topLeft() - area.topLeft(), menu->grab());
            painter.end();
            QDir().mkpath(QFileInfo(m_path).path());
            taken = image.save(m_path);
            menuSize = menu->size();
        });
    }
    bool taken = false;
    QSize menuSize;

private:
    QString m_path;
    Subscription m_observer;
};

}  // namespace SelfTestSearchFixtures

TEST_F(SearchRun, TheFileSearchScenarioPassesAndLeavesTheDesktopAndTheTrashAsTheyWere)
{
    // A file of the user's in the Trash under the name the run's first text file may get.
    const QString trash = finder->trash();
    ASSERT_FALSE(trash.isEmpty());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList users;
    for (qint64 s = now; s < now + 60; ++s) {
        const QString name = QStringLiteral("style_reference Tovrane自测-%1.txt").arg(s);
        QFile file(trash + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's");
        users << name;
    }
    MenuPicture picture(QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/selftest/file-search-menu.png")));

    run({QStringLiteral("--self-test-search")});
    const QStringList said = lines();
    EXPECT_EQ(said.back(), QStringLiteral("21 passed, 0 failed")) << said.join('\n').toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("— 文件搜索（F1）")));
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 从剪贴板历史选的路径填进搜索框并搜到")));
    EXPECT_TRUE(picture.taken);

    EXPECT_TRUE(desktopFixtures().isEmpty()) << desktopFixtures().join(' ').toStdString();
    // Only the run's own files left the Trash.
    for (const QString& name : users) EXPECT_TRUE(QFile::exists(trash + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_EQ(QDir(trash).entryList(QDir::Files).size(), users.size())
        << QDir(trash).entryList(QDir::Files).join(' ').toStdString();

    // The observers went with the run: a menu opened now stays open.
    QMenu menu;
    menu.addAction(QStringLiteral("一"));
    menu.popup(QPoint(100, 100));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(menu.isVisible());
    menu.close();
}

TEST_F(SearchRun, WithTheClipboardHistoryOffTheHandOverIsLeftOut)
{
    edit([](AppConfig& c) { c.clipboard.enabled = false; });
    run({QStringLiteral("--self-test-search")});
    const QStringList said = lines();
    EXPECT_EQ(said.back(), QStringLiteral("17 passed, 0 failed")) << said.join('\n').toStdString();
    for (const QString& line : said) EXPECT_FALSE(line.contains(QStringLiteral("剪贴板面板"))) << line.toStdString();
    EXPECT_TRUE(desktopFixtures().isEmpty());
}

TEST_F(SearchRun, TheDownloadsFolderIsTheOneTheUsersXdgFoldersName)
{
    // A localised Downloads folder beside an English one that is not the user's (the x11 run of the
    // whole self-test has one the run makes and removes).
    edit([](AppConfig& c) { c.clipboard.enabled = false; });
    QDir().mkpath(home.file(QStringLiteral(".config")));
    QFile dirs(home.file(QStringLiteral(".config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    dirs.close();
    const QString downloads = home.file(QStringLiteral("下载"));
    ASSERT_TRUE(QDir().mkpath(downloads));
    run({QStringLiteral("--self-test-search")});
    const QStringList said = lines();
    EXPECT_TRUE(said.contains(QStringLiteral("✅ 按访达里显示的名字（下载）搜到个人文件夹里的“下载”")))
        << said.join('\n').toStdString();
    EXPECT_EQ(said.back(), QStringLiteral("17 passed, 0 failed")) << said.join('\n').toStdString();
    // The user's own folder stays.
    EXPECT_TRUE(QFileInfo(downloads).isDir());
}

TEST_F(SearchRun, WithFileSearchOffOnlyTheSkipLineAndNoFolder)
{
    edit([](AppConfig& c) { c.fileSearch.enabled = false; });
    run({QStringLiteral("--self-test-search")});
    const QStringList said = lines();
    ASSERT_GE(said.size(), 3);
    EXPECT_EQ(said.mid(1, 2), (QStringList{QStringLiteral("— 文件搜索（F1）"), QStringLiteral("跳过：文件搜索已关闭")}));
    EXPECT_EQ(said.back(), QStringLiteral("0 passed, 0 failed"));
    EXPECT_TRUE(desktopFixtures().isEmpty());
}

TEST_F(SearchRun, ADesktopThatCannotTakeTheFixtureIsAPreparationFailureAndNothingIsRemoved)
{
    // A file where the Desktop folder should be.
    QDir(home.path()).rmdir(QStringLiteral("Desktop"));
    QFile desktop(home.file(QStringLiteral("Desktop")));
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write("not a folder");
    desktop.close();
    run({QStringLiteral("--self-test-search")});
    const QStringList said = lines();
    EXPECT_TRUE(said.contains(QStringLiteral("❌ 文件搜索测试准备：") + QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << said.join('\n').toStdString();
    EXPECT_EQ(said.back(), QStringLiteral("0 passed, 1 failed"));
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("Desktop"))).isFile());
}

// --- The file dialog test on the fixture application ---

namespace SelfTestSearchFixtures {

class DialogRun : public SearchRun {
protected:
    QString folder = home.file(QStringLiteral("对话框测试/目标"));
    QString marker = home.file(QStringLiteral("对话框测试/marker"));
    std::shared_ptr<SimFileDialogApplication> fixture;

    DialogRun() { QDir().mkpath(folder); }
    void startFixture(bool showDialog = true)
    {
        if (showDialog) {
            fixture = SimFileDialogFixture::launch(sim->world(), folder, marker);
        } else {
            fixture = sim->launch<SimFileDialogApplication>(SimFileDialogFixture::bundleID(), SimFileDialogFixture::name());
        }
    }
    static bool searchPanelMade()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("FileSearchPanel")) return true;
        return false;
    }
};

}  // namespace SelfTestSearchFixtures

TEST_F(DialogRun, EachWayOfSummoningMovesTheDialogAndLeavesThePasteboardAlone)
{
    struct Case {
        const char* name;
        QStringList options;
        bool finderDenied;
        QString summary;
    };
    const std::vector<Case> cases{
        {"double control", {}, false, QStringLiteral("3 passed, 0 failed")},
        {"isolated", {QStringLiteral("--isolated-summon")}, false, QStringLiteral("3 passed, 0 failed")},
        {"from finder", {QStringLiteral("--from-finder")}, false, QStringLiteral("4 passed, 0 failed")},
        {"finder denied", {QStringLiteral("--from-finder")}, true, QStringLiteral("5 passed, 0 failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(marker);
        startFixture();
        if (c.options.contains(QStringLiteral("--from-finder"))) finder->show(folder);
        // Refused, the Finder's folder is only to be had by asking it.
        finder->setDocumentShown(!c.finderDenied);
        finder->setListedItems(c.finderDenied ? std::optional<QList<QUrl>>(QList<QUrl>{}) : std::nullopt);
        sim->simPermissions().setAutomation(SimFinder::defaultBundleID(), c.finderDenied ? SimPermissions::Automation::refused
                                                                                         : SimPermissions::Automation::allowed);
        const std::int64_t count = Pasteboard::current().changeCount();
        forgetLines();
        run(QStringList{QStringLiteral("--self-test-file-dialog"), folder, marker} + c.options);
        EXPECT_EQ(lines().back(), c.summary) << lines().join('\n').toStdString();
        EXPECT_EQ(fixture->shownFolder(), folder);
        EXPECT_TRUE(QFile::exists(marker));
        EXPECT_EQ(Pasteboard::current().changeCount(), count);
        // Shown again before the end.
        EXPECT_FALSE(sim->simWorkspace().isHidden(fixture->pid()));
        delegate.reset();
        sim->desktop().terminate(fixture->pid());
    }
}

TEST_F(DialogRun, WithoutBothValuesTheRunAsksForTheScript)
{
    startFixture();
    run({QStringLiteral("--self-test-file-dialog"), folder});
    const QStringList said = lines();
    ASSERT_EQ(said.size(), 4) << said.join('\n').toStdString();
    EXPECT_EQ(said[1], QStringLiteral("❌ 对话框测试：请运行 scripts/selftest-file-dialog"));
    EXPECT_EQ(said[3], QStringLiteral("0 passed, 1 failed"));
    EXPECT_FALSE(searchPanelMade());
}

TEST_F(DialogRun, AFixtureWithoutItsDialogIsReportedAndTheSearchPanelNeverShows)
{
    startFixture(false);
    run({QStringLiteral("--self-test-file-dialog"), folder, marker});
    const QStringList said = lines();
    ASSERT_EQ(said.size(), 4) << said.join('\n').toStdString();
    EXPECT_EQ(said[1], QStringLiteral("❌ 对话框测试：未找到测试应用的原生文件面板"));
    EXPECT_FALSE(searchPanelMade());
    EXPECT_FALSE(QFile::exists(marker));
}
