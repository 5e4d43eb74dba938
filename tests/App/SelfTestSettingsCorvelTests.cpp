// The settings window and works page groups of the self-test on the simulated desktop: the real
// settings window with its works page, the simulated Finder, the simulated system's reduce-motion
// setting and its virtual sound sink, all on the fake clock.
#include "App/SelfTest/SelfTest.h"

#include "Base/Log.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/Pointer.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimAudioOutput.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/AppBundle.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/PrivateTemporary.h"
#include "Works/AuthorAvatar.h"
#include "Works/AvatarMotion.h"
#include "support/LogCapture.h"
#include "support/PrivateRuntimeFolder.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

namespace SelfTestSettingsCorvelFixtures {

class SettingsGroups : public ::testing::Test {
protected:
    PrivateRuntimeFolder runtime;  // first: the group's folders are this test's own
    SimHost::Scope sim;
    LogCapture logs;
    ConfigStore store{sim->defaults()};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    std::unique_ptr<SettingsWindowController> settings;
    std::shared_ptr<AvatarMotion> motion;
    std::unique_ptr<SelfTest> test;

    SettingsGroups()
    {
        sim->deliverToOwnWindows(true);
        AuthorAvatar::setPortrait(QImage(bundle().resourcePath(QStringLiteral("images/AuthorAvatar.png"))));
        settings = std::make_unique<SettingsWindowController>(store, *state, nullptr);
    }
    ~SettingsGroups() override
    {
        test.reset();
        settings.reset();
        // A closed settings window is deleted later: while this host still runs, not under the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AuthorAvatar::setPortrait(QImage());
        sim->deliverToOwnWindows(false);
    }
    static AppBundle bundle() { return AppBundle::at(TestPaths::bundle()); }

    // The works page's motion model with the bundle's sound clip, or with none.
    void useClip(bool bundled)
    {
        std::optional<QUrl> url;
        if (bundled) url = QUrl::fromLocalFile(bundle().resourcePath(QStringLiteral("sounds/AuthorAvatar.mp3")));
        motion = Host::current().services().service<AvatarMotion>([url] { return std::make_shared<AvatarMotion>(url); });
    }

    SelfTest& make()
    {
        SelfTest::Setup setup;
        setup.arguments = QStringList{QStringLiteral("Tovrane"), QStringLiteral("--self-test")};
        setup.openSettings = [this](std::optional<SettingsTab> tab) {
            settings->show(tab, Host::current().pointer().location());
        };
        test = std::make_unique<SelfTest>(std::move(setup));
        return *test;
    }

    // The fake clock in 5 ms steps; a sound being decoded on its own thread is waited for in real
    // time (the decoding is no part of what the fake clock models).
    void pump(double seconds)
    {
        for (double left = seconds; left > 1e-9; left -= 0.005) {
            if (motion) {
                QElapsedTimer decoding;
                decoding.start();
                while (motion->clip().isDecoding() && decoding.elapsed() < 20'000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                    QThread::yieldCurrentThread();
                }
            }
            sim->clock().advance(std::min(0.005, left));
            sim->events().settle();
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            sim->events().settle();
        }
    }
    void runGroup(void (SelfTest::*group)(SelfTest::Next), double limit = 30)
    {
        bool done = false;
        (test.get()->*group)([&] { done = true; });
        for (double t = 0; t < limit && !done; t += 0.05) pump(0.05);
        ASSERT_TRUE(done);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) out << r.message.mid(3);
        return out;
    }
    static bool settingsWindowVisible()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == SettingsWindowController::windowID && window->isVisible()) return true;
        return false;
    }
    static QStringList settingsTestFolders()
    {
        const std::optional<QString> folder = PrivateTemporary::folder();
        if (!folder) return {};
        return QDir(*folder).entryList({QStringLiteral("Tovrane自测-设置-*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }
};

}  // namespace SelfTestSettingsCorvelFixtures

using namespace SelfTestSettingsCorvelFixtures;

// --- The settings window over another application ---

TEST_F(SettingsGroups, TheSettingsWindowComesToTheFrontWhileTheFinderIsInUse)
{
    sim->launch<SimFinder>();
    make();
    runGroup(&SelfTest::settingsWindowTest);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("— 设置窗口"), QStringLiteral("✅ 正在用别的程序时，设置窗口到最前面")}));
    EXPECT_EQ(test->passed(), 1);
    EXPECT_EQ(test->failed(), 0);
    // The Finder's window on the test's own folder is gone with the folder; the settings window
    // that came forward was closed.
    for (const QString& title : test->finderWindowTitles())
        EXPECT_FALSE(title.startsWith(QStringLiteral("Tovrane自测-设置-"))) << title.toStdString();
    EXPECT_FALSE(settingsWindowVisible());
    EXPECT_TRUE(settingsTestFolders().isEmpty());
}

TEST_F(SettingsGroups, AFolderOfAnotherRunInTheSameSecondIsLeftAloneAndTheNextNameTaken)
{
    const std::optional<QString> parent = PrivateTemporary::folder();
    ASSERT_TRUE(parent);
    // Another run's folders for this second and the next, as a parallel run would leave them.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList others;
    for (qint64 second : {now, now + 1}) {
        const QString name = QStringLiteral("Tovrane自测-设置-%1").arg(second);
        if (QDir(*parent).mkdir(name)) others << name;
    }
    sim->launch<SimFinder>();
    make();
    runGroup(&SelfTest::settingsWindowTest);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("— 设置窗口"), QStringLiteral("✅ 正在用别的程序时，设置窗口到最前面")}));
    for (const QString& name : others) {
        EXPECT_TRUE(QDir(*parent).exists(name)) << name.toStdString();
        QDir(*parent).rmdir(name);
    }
    EXPECT_TRUE(settingsTestFolders().isEmpty()) << settingsTestFolders().join(u' ').toStdString();
}

TEST_F(SettingsGroups, AProgramThatStaysBehindTheFinderFailsWithWhatIsInFront)
{
    sim->launch<SimFinder>();
    // The request to show the settings window is lost: the Finder stays in front.
    SelfTest::Setup setup;
    setup.arguments = QStringList{QStringLiteral("Tovrane"), QStringLiteral("--self-test")};
    setup.openSettings = [](std::optional<SettingsTab>) {};
    test = std::make_unique<SelfTest>(std::move(setup));
    runGroup(&SelfTest::settingsWindowTest);
    EXPECT_EQ(lines().value(1), QStringLiteral("❌ 正在用别的程序时，设置窗口到最前面：前台：Finder，本程序未激活"));
    EXPECT_EQ(test->failed(), 1);
    EXPECT_TRUE(settingsTestFolders().isEmpty());
}

TEST_F(SettingsGroups, WithoutAFinderWindowTheGroupSkipsAndRemovesItsFolder)
{
    // No Finder runs: revealing the test file brings no Finder to the front.
    make();
    runGroup(&SelfTest::settingsWindowTest);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("— 设置窗口"), QStringLiteral("跳过：没能打开 Finder 窗口")}));
    EXPECT_EQ(test->passed(), 0);
    EXPECT_EQ(test->failed(), 0);
    EXPECT_TRUE(settingsTestFolders().isEmpty());
    EXPECT_FALSE(settingsWindowVisible());
}

// --- The works page's avatar ---

TEST_F(SettingsGroups, TheAvatarSwaysGrowsPlaysSwellsAndStopsWithThePage)
{
    useClip(true);
    make();
    runGroup(&SelfTest::corvelAvatarTest);
    const QStringList expected{
        QStringLiteral("— “Corvel计划”页的头像"),
        QStringLiteral("✅ 打开这一页，头像慢慢摇起来"),
        QStringLiteral("✅ 鼠标移到头像上：放大 15%，不再摇"),
        QStringLiteral("✅ 点一下头像：放出声音"),
        QStringLiteral("✅ 头像跟着声音胀大"),
        QStringLiteral("✅ 再点一下（双击的第二下）：声音接着放，不从头来"),
        QStringLiteral("✅ 放完回到原大"),
        QStringLiteral("✅ 放着声音换到别的页：声音停下，头像不再动"),
    };
    EXPECT_EQ(lines(), expected) << lines().join('\n').toStdString();
    EXPECT_EQ(test->passed(), 7);
    // Muted whenever it played, back at full volume afterwards, the window closed.
    const auto playbacks = sim->simAudio().playbacks();
    // Two starts: the first click and the one before the page switch; the second click of the
    // double click let the first sound play on.
    EXPECT_EQ(playbacks.size(), 2u);
    for (const auto& playback : playbacks) EXPECT_EQ(playback.volume, 0.0f);
    EXPECT_EQ(motion->clip().volume(), 1.0f);
    EXPECT_FALSE(settingsWindowVisible());
}

TEST_F(SettingsGroups, WithReduceMotionTheAvatarStaysStillAndOnlyTheSoundIsTested)
{
    sim->simWorkspace().setReduceMotion(true);
    useClip(true);
    make();
    runGroup(&SelfTest::corvelAvatarTest);
    const QStringList expected{
        QStringLiteral("— “Corvel计划”页的头像"),   QStringLiteral("系统开了“减弱动态效果”，头像不动，只测声音"),
        QStringLiteral("✅ 鼠标移到头像上：不放大"), QStringLiteral("✅ 点一下头像：放出声音"),
        QStringLiteral("✅ 头像不跟着声音动"),       QStringLiteral("✅ 再点一下（双击的第二下）：声音接着放，不从头来"),
        QStringLiteral("✅ 放完回到原大"),           QStringLiteral("✅ 放着声音换到别的页：声音停下，头像不再动"),
    };
    EXPECT_EQ(lines(), expected) << lines().join('\n').toStdString();
    EXPECT_EQ(test->passed(), 6);
    EXPECT_EQ(test->failed(), 0);
    EXPECT_EQ(motion->clip().volume(), 1.0f);
    EXPECT_FALSE(settingsWindowVisible());
}

TEST_F(SettingsGroups, AClipThatIsNotInTheBundleEndsTheGroupAtOnce)
{
    useClip(false);
    make();
    runGroup(&SelfTest::corvelAvatarTest);
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("— “Corvel计划”页的头像"), QStringLiteral("❌ 头像：声音文件没打包进去，或者解不开")}));
    EXPECT_EQ(test->failed(), 1);
    EXPECT_EQ(motion->clip().volume(), 1.0f);
    EXPECT_FALSE(settingsWindowVisible());
}

TEST_F(SettingsGroups, APageThatNeverOpensFailsAndPutsTheVolumeBack)
{
    useClip(true);
    SelfTest::Setup setup;
    setup.arguments = QStringList{QStringLiteral("Tovrane"), QStringLiteral("--self-test")};
    setup.openSettings = [](std::optional<SettingsTab>) {};
    test = std::make_unique<SelfTest>(std::move(setup));
    runGroup(&SelfTest::corvelAvatarTest);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("— “Corvel计划”页的头像"), QStringLiteral("❌ 头像：没能打开“Corvel计划”页")}));
    EXPECT_EQ(motion->clip().volume(), 1.0f);
}

TEST_F(SettingsGroups, ASoundThatNeverStartsEndsTheGroupAfterTheClickCheck)
{
    // The sound output cannot make a player: the clip decodes, then counts as failed.
    sim->simAudio().setFailing(true);
    useClip(true);
    make();
    runGroup(&SelfTest::corvelAvatarTest);
    const QStringList said = lines();
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(said.back(), QStringLiteral("❌ 点一下头像：放出声音：")) << said.join('\n').toStdString();
    EXPECT_FALSE(said.join('\n').contains(QStringLiteral("胀大")));
    EXPECT_EQ(test->failed(), 1);
    EXPECT_EQ(motion->clip().volume(), 1.0f);
    EXPECT_FALSE(settingsWindowVisible());
}
