// The window snapping group of the self-test: the frames it expects and how it compares and writes
// them, the skip when snapping is off, and a Finder that never shows the test's window.
#include "App/SelfTest/SelfTest.h"
#include "App/SelfTest/SelfTestWindows.h"

#include "Base/Log.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/PrivateTemporary.h"
#include "Shared/Window/WindowElement.h"
#include "support/LogCapture.h"
#include "support/PrivateRuntimeFolder.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

TEST(SelfTestWindowFrames, ThreePointsPassAndThreeAndAHalfFailInEachValue)
{
    const Rect expected(100, 200, 900, 600);
    EXPECT_TRUE(SelfTestWindows::near(Rect(103, 197, 903, 597), expected, 3));
    const struct {
        Rect frame;
        const char* text;
    } off[] = {
        {Rect(103.5, 200, 900, 600), "103,200 900×600"},
        {Rect(100, 196.5, 900, 600), "100,196 900×600"},
        {Rect(100, 200, 903.5, 600), "100,200 903×600"},
        {Rect(100, 200, 900, 596.5), "100,200 900×596"},
    };
    for (const auto& o : off) {
        EXPECT_FALSE(SelfTestWindows::near(o.frame, expected, 3)) << o.text;
        EXPECT_EQ(SelfTestWindows::describe(o.frame), QString::fromUtf8(o.text));
    }
    EXPECT_FALSE(SelfTestWindows::near(std::nullopt, expected, 3));
    EXPECT_EQ(SelfTestWindows::describe(std::nullopt), QStringLiteral("?"));
    EXPECT_EQ(SelfTestWindows::describe(Rect(-10.7, 25, 1.9, 2)), QString::fromUtf8("-10,25 1×2")) << "truncated toward zero";
}

TEST(SelfTestWindowFrames, HalvesRoundDownAndTheCentredRectangleIsIntegral)
{
    const Rect area(0, 25, 1439, 875);
    EXPECT_EQ(SelfTestWindows::leftHalf(area), Rect(0, 25, 719, 875));
    EXPECT_EQ(SelfTestWindows::topLeftQuarter(area), Rect(0, 25, 719, 437));
    // 719.5 − 450 and 462.5 − 300: the origin down, the far edges up.
    EXPECT_EQ(SelfTestWindows::centred(area), Rect(269, 162, 901, 601));
}

class SelfTestWindowGroup : public ::testing::Test {
protected:
    PrivateRuntimeFolder runtime;  // first: the test folders are this test's own
    SimHost::Scope sim;
    LogCapture logs;

    QStringList lines() const
    {
        QStringList out;
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(QStringLiteral("自测："))) out << r.message.mid(3);
        return out;
    }
    QStringList testFolders() const
    {
        const auto folder = PrivateTemporary::folder();
        if (!folder) return {};
        return QDir(*folder).entryList({QStringLiteral("Tovrane分屏自测-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Runs the group to its end on the fake clock.
    void runGroup(SelfTest& test, double limit)
    {
        bool ended = false;
        test.windowTests([&] { ended = true; });
        for (double t = 0; t < limit && !ended; t += 0.01) {
            sim->clock().advance(0.01);
            sim->events().settle();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(ended);
    }
    std::unique_ptr<SelfTest> make(bool snapping)
    {
        SelfTest::Setup setup;
        setup.config.window.enabled = snapping;
        setup.arguments = QStringList{QStringLiteral("Tovrane"), QStringLiteral("--self-test-window")};
        return std::make_unique<SelfTest>(std::move(setup));
    }
};

TEST_F(SelfTestWindowGroup, SnappingOffSaysSoAndMakesNothing)
{
    auto test = make(false);
    runGroup(*test, 1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("分屏没打开，跳过")});
    EXPECT_TRUE(testFolders().isEmpty());
    EXPECT_EQ(test->passed() + test->failed(), 0);
}

TEST_F(SelfTestWindowGroup, AWindowThatNoSnapperMovesFailsTheMovingChecksWithItsFrameAndIsClosedAfterwards)
{
    auto test = make(true);
    // No window snapper: the Finder's window stays where the group centred it.
    runGroup(*test, 20);
    const QStringList said = lines();
    ASSERT_GE(said.size(), 9) << said.join(QLatin1Char('\n')).toStdString();
    const QString centred = QString::fromUtf8("270,162 900×601");
    EXPECT_EQ(said.mid(0, 9),
              (QStringList{
                  QStringLiteral("❌ Win+← 分到左半边：") + centred, QStringLiteral("贴靠助手：屏幕上没有别的窗口，没有弹出"),
                  QStringLiteral("❌ Win+↑ 左半边变成左上四分之一：") + centred, QStringLiteral("❌ Win+↓ 回到左半边：") + centred,
                  QStringLiteral("✅ Win+→ 恢复原来的大小和位置"), QStringLiteral("❌ Win+↑ 最大化：") + centred,
                  QStringLiteral("✅ Win+↓ 从最大化恢复"), QStringLiteral("❌ Win+Shift+↑ 拉到和屏幕一样高：") + centred,
                  QStringLiteral("拖动分屏没打开，跳过拖动测试")}))
        << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(test->failed(), 5);
    EXPECT_EQ(test->passed(), 2);
    EXPECT_TRUE(testFolders().isEmpty());
    for (const QString& title : test->finderWindowTitles()) EXPECT_FALSE(title.startsWith(QStringLiteral("Tovrane分屏自测-")));
}

// A file manager with tabs shows the group's folder in a new tab of the user's window, open before
// the run: the group moves that window as it would its own, and puts it back where it was.
TEST_F(SelfTestWindowGroup, TheUsersWindowThatShowsTheFolderInATabIsPutBackWhereItWas)
{
    auto finder = sim->launch<SimFinder>();
    finder->setOpensInTabs(true);
    finder->open(QDir::tempPath());
    const std::vector<AXUIElement> before = finder->windows();
    ASSERT_EQ(before.size(), 1u);
    WindowElement users(before.front(), finder->pid());
    const Rect placed(70, 90, 640, 420);
    ASSERT_EQ(users.setFrame(placed, true), placed);
    auto test = make(true);
    bool ended = false;
    test->run([&](int) { ended = true; });
    for (double t = 0; t < 20 && !ended; t += 0.01) {
        sim->clock().advance(0.01);
        sim->events().settle();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(ended);
    // The group took the user's window: it centred it before the first shortcut.
    const QStringList said = lines();
    EXPECT_TRUE(said.contains(QStringLiteral("❌ Win+← 分到左半边：270,162 900×601")))
        << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(finder->windows(), before);
    EXPECT_EQ(users.frame(), placed);
}

TEST_F(SelfTestWindowGroup, AFinderThatNeverShowsTheWindowFailsWhenTheWaitIsOverAndTheFolderGoes)
{
    sim->simWorkspace().setRefusesToOpen(SimFinder::defaultBundleID(), true);
    auto test = make(true);
    bool ended = false;
    test->windowTests([&] { ended = true; });
    const auto advance = [&](double seconds) {
        for (double t = 0; t < seconds - 1e-9 && !ended; t += 0.01) {
            sim->clock().advance(0.01);
            sim->events().settle();
            QCoreApplication::processEvents();
        }
    };
    advance(SelfTest::revealSeconds - 0.1);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(lines().isEmpty()) << lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(testFolders().size(), 1) << "the folder waits with the group";
    advance(0.3);
    ASSERT_TRUE(ended);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("❌ 分屏：没能把 Finder 窗口切到前台")});
    EXPECT_EQ(test->failed(), 1);
    EXPECT_EQ(test->passed(), 0);
    EXPECT_TRUE(testFolders().isEmpty());
}
