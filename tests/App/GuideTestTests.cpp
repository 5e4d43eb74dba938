#include "App/AppState.h"
#include "App/GuideTest/GuideTest.h"
#include "App/PermissionGuide.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Workspace.h"
#include "Settings/SettingsWindowController.h"
#include "Shared/Foreground.h"
#include "Shared/Localization.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <QSize>
#include <gtest/gtest.h>

using K = PermissionKind;

namespace GuideTestFixtures {

// The guided test on the simulated desktop, against the simulated System Settings, with a stand-in
// for the program's settings window that the test's callback shows.
class GuideTestRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim->simPermissions().setOperatingSystemVersion({15, 0, 0});
        state = std::make_unique<AppState>();
        settingsWindow.setObjectName(SettingsWindowController::windowID);
        settingsWindow.resize(600, 400);
    }
    void TearDown() override
    {
        test.reset();
        PermissionGuide::shared().stop();
        PermissionGuide::shared().grantedOverride = nullptr;
        state.reset();
    }

    // Runs the test to its end on the fake clock; its lines.
    QStringList run()
    {
        test = std::make_unique<GuideTest>([this] { Foreground::bring(&settingsWindow); }, *state, shots.path());
        LogCapture logs;
        test->run([this](int n) { failures = n; });
        for (int i = 0; i < 3000 && !failures; ++i) {
            sim->clock().advance(0.05);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(failures.has_value()) << "the test never ended";
        QStringList lines;
        const QString prefix = QStringLiteral("引导自测：");
        for (const Log::Record& r : logs.records())
            if (r.message.startsWith(prefix)) lines << r.message.mid(prefix.size());
        return lines;
    }
    static QStringList starting(const QStringList& lines, const QString& prefix)
    {
        QStringList found;
        for (const QString& line : lines)
            if (line.startsWith(prefix)) found << line;
        return found;
    }

    SimHost::Scope sim;
    std::unique_ptr<AppState> state;
    QWidget settingsWindow;
    TempFolder shots;
    std::unique_ptr<GuideTest> test;
    std::optional<int> failures;
};

}  // namespace GuideTestFixtures
using GuideTestFixtures::GuideTestRun;

TEST_F(GuideTestRun, AWholeRunWalksEveryStepAndEndsWithTheGuideFollowingSystemSettingsOut)
{
    const QStringList lines = run();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("授权引导自测开始"));
    EXPECT_TRUE(lines.contains(QStringLiteral("   步骤：辅助功能 → 输入监控 → 粘贴"))) << all.toStdString();
    EXPECT_TRUE(starting(lines, QStringLiteral("❌")).isEmpty()) << all.toStdString();
    for (const char* name :
         {"✅ 辅助功能：步骤显示 1/3", "✅ 输入监控：步骤显示 2/3", "✅ 读取剪贴板：步骤显示 3/3",
          "✅ 辅助功能：“系统设置”打开到了对应那一页（辅助功能）", "✅ 辅助功能：那一页的列表里有 Tovrane",
          "✅ 读取剪贴板：授权后浮窗打勾", "✅ 全部完成后收起浮窗、回到 Tovrane 设置窗口", "✅ 完全磁盘访问权限：步骤显示 1/1",
          "✅ 点 × 关掉引导", "✅ 关掉“系统设置”后引导跟着收起", "✅ macOS 27 上不单独走“输入监控”"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(name))) << name << "\n" << all.toStdString();
    // The panel lies below System Settings' window, where there is room.
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 辅助功能：浮窗贴在“系统设置”窗口下方、不挡住它、没出屏幕")))
        << all.toStdString();
    EXPECT_EQ(starting(lines, QStringLiteral("   系统设置 (")).size(), 4);
    // Before 15.4 nobody asked about pasting; the program enters Full Disk Access only by hand.
    EXPECT_TRUE(lines.contains(QStringLiteral("   “粘贴”列表：系统没问过 Tovrane，列表里没有它是正常的（实际没有）")))
        << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("   “完全磁盘访问权限”列表里还没有 Tovrane，要把浮窗里的图标拖进去")));
    EXPECT_EQ(lines.last(), QStringLiteral("%1 passed, 0 failed").arg(test->passed()));
    EXPECT_EQ(lines[lines.size() - 2],
              QStringLiteral("授权引导自测结束：通过 %1 项，失败 0 项。浮窗截图在 %2").arg(test->passed()).arg(shots.path()));
    EXPECT_EQ(*failures, 0);
    EXPECT_FALSE(GuideTest::systemSettings().has_value()) << "System Settings was not asked to quit";

    // The guide asks the real state again: everything is granted here.
    EXPECT_FALSE(PermissionGuide::shared().grantedOverride);
    EXPECT_TRUE(PermissionGuide::shared().plan({K::accessibility, K::inputMonitoring, K::fullDiskAccess}).empty());

    // Two pictures of the panel's card per step that got to its checks, left for a reviewer too.
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/selftest");
    QDir().mkpath(folder);
    for (const char* name : {"1-辅助功能", "1-辅助功能-已开启", "2-输入监控", "3-读取剪贴板-已开启", "1-完全磁盘访问权限"}) {
        const QString path = shots.file(QString::fromUtf8(name) + QStringLiteral(".png"));
        const QImage picture(path, "PNG");
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.size(), QSize(400, 92) * picture.devicePixelRatio()) << name;
        QFile::remove(folder + QStringLiteral("/guide-") + QString::fromUtf8(name) + QStringLiteral(".png"));
        QFile::copy(path, folder + QStringLiteral("/guide-") + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
}

TEST_F(GuideTestRun, WhereAccessibilityCoversInputMonitoringTheGuideHasTwoSteps)
{
    sim->simPermissions().setOperatingSystemVersion({27, 0, 0});
    const QStringList lines = run();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("   步骤：设备控制和数据访问 → 从其他App粘贴"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 辅助功能：步骤显示 1/2"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 读取剪贴板：步骤显示 2/2"))) << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 辅助功能：“系统设置”打开到了对应那一页（设备控制和数据访问）")))
        << all.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ macOS 27 上不单独走“输入监控”")));
    EXPECT_TRUE(starting(lines, QStringLiteral("✅ 输入监控")).isEmpty());
    // The one grant stood for both.
    EXPECT_FALSE(test->missing().contains(K::inputMonitoring));
    // From 15.4 on the pasteboard's behaviour is reported; the program is listed as the system asked it.
    EXPECT_EQ(starting(lines, QStringLiteral("   剪贴板 accessBehavior = ")).size(), 1) << all.toStdString();
    EXPECT_EQ(*failures, 0) << all.toStdString();
}

TEST_F(GuideTestRun, WithSystemSettingsOpenBeforeTheLastPhaseIsLeftOutWithANote)
{
    ASSERT_TRUE(
        Host::current().workspace().open(QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app"))));
    const QStringList lines = run();
    const QString all = lines.join(QLatin1Char('\n'));
    const qsizetype note = lines.indexOf(QStringLiteral("“系统设置”原来就开着，不测“关掉后引导收起”"));
    ASSERT_GE(note, 0) << all.toStdString();
    EXPECT_EQ(lines[note - 1], QStringLiteral("✅ 点 × 关掉引导"));
    EXPECT_TRUE(lines[note + 1].startsWith(QStringLiteral("授权引导自测结束")));
    EXPECT_TRUE(GuideTest::systemSettings().has_value());
    EXPECT_FALSE(PermissionGuide::shared().grantedOverride);
}

TEST_F(GuideTestRun, WithoutAccessibilityOnlyTheFailureAndTheSummaryArePrinted)
{
    sim->simPermissions().setAccessibility(false);
    const QStringList lines = run();
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("授权引导自测开始"), QStringLiteral("❌ 权限：没有辅助功能权限，读不了“系统设置”的界面"),
                           QStringLiteral("授权引导自测结束：通过 0 项，失败 1 项。浮窗截图在 ") + shots.path(),
                           QStringLiteral("0 passed, 1 failed")}));
    EXPECT_EQ(*failures, 1);
    EXPECT_FALSE(PermissionGuide::shared().grantedOverride);
}

TEST_F(GuideTestRun, AnUnreadableWindowTitleFailsThePaneCheckListingTheFirstFortyTexts)
{
    SimSystemSettings::Behaviour behaviour;
    behaviour.untitledWindow = true;
    behaviour.otherApplications.clear();
    for (int i = 0; i < 50; ++i) behaviour.otherApplications << QStringLiteral("App %1").arg(i);
    sim->setSystemSettingsBehaviour(behaviour);
    const QStringList lines = run();
    const QString all = lines.join(QLatin1Char('\n'));
    const QStringList pane = starting(
        lines, QStringLiteral("❌ 辅助功能：“系统设置”打开到了对应那一页（（读不到））：窗口标题是“（读不到）”。窗口里的文字："));
    ASSERT_EQ(pane.size(), 1) << all.toStdString();
    // Depth first with the last child first: the program (listed last) comes first, then App 49 …
    const QStringList texts = pane[0].section(QStringLiteral("窗口里的文字："), 1).split(QStringLiteral(" | "));
    EXPECT_EQ(texts.size(), 40);
    EXPECT_EQ(texts.first(), QStringLiteral("Tovrane"));
    EXPECT_EQ(texts.last(), QStringLiteral("App 11"));
    EXPECT_GT(*failures, 0);
}

TEST(GuideTestProbes, RectanglesAndSides)
{
    Localization::settle({Localization::developmentLocalization}, QString());  // texts as written, with no host
    EXPECT_EQ(GuideTest::describe(Rect(100.7, 50, 800, 600.2)), QStringLiteral("(100, 50, 800×600)"));
    EXPECT_EQ(GuideTest::describe(Rect(-10.5, 0.9, 0.4, 3)), QStringLiteral("(-10, 0, 0×3)"));
    const Rect s(100, 100, 400, 300);
    const std::pair<Rect, const char*> cases[] = {
        {Rect(100, 0, 100, 100), "下方"},   {Rect(500, 150, 100, 100), "右边"}, {Rect(0, 150, 100, 100), "左边"},
        {Rect(100, 400, 100, 100), "上方"}, {Rect(150, 150, 100, 100), "里面"},
    };
    for (const auto& [panel, side] : cases) EXPECT_EQ(GuideTest::side(s, panel), QString::fromUtf8(side)) << side;
}
