#include "App/AppState.h"
#include "App/PermissionGuide.h"
#include "Platform/Host.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/SimApplicationControl.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimProcesses.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Settings/SettingsWindowController.h"

#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "App/PermissionGuideView.h"
#include "Shared/Window/QtWindowFrame.h"
#include "Shared/Window/ScreenGeometry.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <set>

#include <gtest/gtest.h>

using K = PermissionKind;

namespace PermissionGuideRunFixtures {

// The simulated desktop with nothing granted on a system that guards the pasteboard.
class PermissionGuideRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        perms().setOperatingSystemVersion({major(), 4, 0});
        perms().setAccessibility(false);
        perms().setInputMonitoring(false);
        perms().setFullDiskAccess(false);
        perms().setPasteboardAccessBehavior(SystemPermissions::pasteboardAsk);
        state = std::make_unique<AppState>();
        guide().onActiveChanged = [this] { ++activeChanges; };
    }
    void TearDown() override
    {
        guide().stop();
        state.reset();
    }
    virtual int major() const { return 15; }

    SimPermissions& perms() { return sim->simPermissions(); }
    PermissionGuide& guide() { return PermissionGuide::shared(); }
    // The user grants something: the poll refreshes the state and the observation runs on the loop.
    void poll()
    {
        state->refreshPermissions();
        QCoreApplication::processEvents();
    }
    void advance(double s) { sim->clock().advance(s); }
    int starts()
    {
        int n = 0;
        for (const auto& s : sim->simProcesses().started()) n += s.program == QStringLiteral("/bin/sh") ? 1 : 0;
        return n;
    }

    SimHost::Scope sim;
    std::unique_ptr<AppState> state;
    int activeChanges = 0;
    LogCapture log;
};

class PermissionGuideRun27 : public PermissionGuideRun {
protected:
    int major() const override { return 27; }
};

}  // namespace PermissionGuideRunFixtures
using PermissionGuideRunFixtures::PermissionGuideRun;
using PermissionGuideRunFixtures::PermissionGuideRun27;

TEST_F(PermissionGuideRun, AWholeGuidedRunWalksEachPaneAndBringsTheSettingsWindowBack)
{
    QWidget settingsWindow;
    settingsWindow.setObjectName(SettingsWindowController::windowID);
    settingsWindow.show();

    guide().start({K::accessibility, K::inputMonitoring, K::pasteboard}, *state);
    EXPECT_EQ(activeChanges, 1);
    ASSERT_TRUE(guide().panel && guide().panel->isVisible());
    EXPECT_EQ(guide().model.kind.value(), K::accessibility);
    EXPECT_EQ(guide().model.total.value(), 3);
    // System Settings is slow: the panel waits at the bottom centre of the main screen.
    const Rect visible = sim->host().displays().mainDisplay()->visibleFrame;
    EXPECT_EQ(guide().cardFrame().origin, (Point{visible.midX() - 200, visible.minY() + 40}));
    advance(0.5);
    const auto settingsFrame = PermissionGuide::settingsWindowFrame();
    ASSERT_TRUE(settingsFrame.has_value());
    EXPECT_EQ(guide().cardFrame().origin, PermissionGuide::panelOrigin(*settingsFrame, visible));

    const std::pair<K, std::function<void()>> grants[] = {
        {K::accessibility, [&] { perms().setAccessibility(true); }},
        {K::inputMonitoring, [&] { perms().setInputMonitoring(true); }},
        {K::pasteboard, [&] { perms().setPasteboardAccessBehavior(SystemPermissions::pasteboardAlwaysAllow); }},
    };
    int step = 0;
    for (const auto& [kind, grant] : grants) {
        SCOPED_TRACE(int(kind));
        ++step;
        EXPECT_EQ(guide().model.kind.value(), kind);
        EXPECT_EQ(guide().model.step.value(), step);
        grant();
        poll();
        EXPECT_TRUE(guide().model.granted.value());
        advance(0.89);
        EXPECT_EQ(guide().model.step.value(), step);
        advance(0.02);
    }
    EXPECT_EQ(sim->systemSettings()->panes(), (QStringList{QStringLiteral("com.apple.preference.security?Privacy_Accessibility"),
                                                           QStringLiteral("com.apple.preference.security?Privacy_ListenEvent"),
                                                           QStringLiteral("com.apple.preference.security?Privacy_Pasteboard")}));
    EXPECT_EQ(guide().panel, nullptr);
    EXPECT_EQ(activeChanges, 2);
    EXPECT_EQ(log.count(QStringLiteral("授权引导：全部完成")), 1);
    EXPECT_EQ(log.count(QStringLiteral("授权引导：第 2/3 步，输入监控")), 1);
    // The settings window was brought forward: the program asked to be activated for it.
    EXPECT_GE(sim->simApplication().activationRequests(), 1);
}

TEST_F(PermissionGuideRun, AStepGrantedBeforeItsTurnIsSkippedAndClosingWithinTheTickStopsTheRun)
{
    guide().start({K::accessibility, K::inputMonitoring, K::pasteboard}, *state);
    perms().setInputMonitoring(true);
    perms().setAccessibility(true);
    poll();
    advance(0.9);
    EXPECT_EQ(guide().model.kind.value(), K::pasteboard);
    EXPECT_EQ(guide().model.step.value(), 2);
    EXPECT_EQ(guide().model.total.value(), 2);

    perms().setPasteboardAccessBehavior(SystemPermissions::pasteboardAlwaysAllow);
    poll();
    advance(0.5);
    guide().stop();
    advance(1.0);
    EXPECT_EQ(log.count(QStringLiteral("授权引导：全部完成")), 0);
    EXPECT_EQ(guide().panel, nullptr);
}

TEST_F(PermissionGuideRun, ClosingSystemSettingsFoldsTheGuideAwayAndFullDiskAccessNeverTicks)
{
    guide().start({K::fullDiskAccess}, *state);
    advance(0.5);
    perms().setFullDiskAccess(true);
    poll();
    EXPECT_FALSE(guide().model.granted.value());
    sim->systemSettings()->closeWindow();
    advance(0.25);
    EXPECT_EQ(guide().panel, nullptr);
    EXPECT_EQ(log.count(QStringLiteral("授权引导：系统设置已关闭，引导收起")), 1);
}

TEST_F(PermissionGuideRun, AStartWithEverythingGrantedOpensNothing)
{
    perms().setAccessibility(true);
    perms().setInputMonitoring(true);
    state->refreshPermissions();
    guide().start({K::accessibility, K::inputMonitoring}, *state);
    EXPECT_EQ(guide().panel, nullptr);
    EXPECT_EQ(sim->systemSettings(), nullptr);
    EXPECT_EQ(activeChanges, 0);
}

TEST_F(PermissionGuideRun, WithAnOverrideTheStateDecidesNothing)
{
    std::set<K> granted{K::accessibility};
    guide().grantedOverride = [&](K kind) { return granted.count(kind) > 0; };
    // The state says nothing is granted; the override skips Accessibility.
    guide().start({K::accessibility, K::inputMonitoring}, *state);
    EXPECT_EQ(guide().model.kind.value(), K::inputMonitoring);
    EXPECT_EQ(guide().model.total.value(), 1);
    // The state says Input Monitoring is on; the override does not: no tick.
    perms().setInputMonitoring(true);
    poll();
    EXPECT_FALSE(guide().model.granted.value());
    // The override says so (as the guided test does) and the step ticks.
    granted.insert(K::inputMonitoring);
    guide().checkGranted();
    EXPECT_TRUE(guide().model.granted.value());
}

TEST_F(PermissionGuideRun27, OnACoveringSystemTheRunEndsInARestartThatAStopCancels)
{
    guide().start({K::accessibility, K::inputMonitoring}, *state);
    EXPECT_EQ(guide().model.total.value(), 1);
    perms().setAccessibility(true);
    poll();
    advance(0.9);
    EXPECT_TRUE(guide().model.relaunching.value());
    ASSERT_TRUE(guide().panel != nullptr);
    advance(1.4);
    guide().stop();
    advance(1.0);
    EXPECT_EQ(starts(), 0);

    // With Accessibility granted, [inputMonitoring] restarts at once, 1.5 s later.
    guide().start({K::inputMonitoring}, *state);
    EXPECT_TRUE(guide().model.relaunching.value());
    EXPECT_EQ(sim->systemSettings()->panes().size(), 1);  // no pane for it
    advance(1.5);
    EXPECT_EQ(starts(), 1);
    EXPECT_EQ(sim->simApplication().terminateRequests(), 1);
    EXPECT_EQ(log.count(QStringLiteral("授权引导：重启 Tovrane 让输入监控生效")), 2);
}

TEST(PermissionGuidePlacement, ThePanelStandsBesideTheSettingsWindowWithinItsScreen)
{
    // Two screens side by side: a 1440 × 900 one with the menu bar, a 1920 × 1080 one to its right.
    // Frames of System Settings are given bottom-left (y up); the window server gets them top-left.
    const struct {
        const char* name;
        Rect settings;
        Point panel;
    } cases[] = {
        {"room below", {{330, 170}, {780, 560}}, {520, 66}},
        {"at the bottom: to the right", {{100, 10}, {780, 560}}, {892, 244}},
        {"bottom right corner: to the left", {{650, 10}, {780, 560}}, {238, 244}},
        {"as wide as the screen: above", {{0, 10}, {1440, 560}}, {520, 582}},
        {"fills the screen: over its upper right part", {{0, 10}, {1440, 860}}, {1024, 718}},
        {"on the second screen, within its bounds", {{1500, 400}, {780, 560}}, {1690, 296}},
        {"across both screens: the first one's bounds", {{1200, 400}, {780, 560}}, {788, 634}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost::Scope sim;
        sim->simDisplays().setDisplays(
            {SimDisplays::make(1, {{0, 0}, {1440, 900}}, true), SimDisplays::make(2, {{1440, 0}, {1920, 1080}})});
        const double flipY = 900;
        SimSystemSettings::Behaviour behaviour;
        behaviour.frame = Rect{{c.settings.origin.x, flipY - c.settings.maxY()}, c.settings.size};
        sim->setSystemSettingsBehaviour(behaviour);
        auto& perms = sim->simPermissions();
        perms.setOperatingSystemVersion({15, 4, 0});
        perms.setAccessibility(false);
        AppState state;
        PermissionGuide& guide = PermissionGuide::shared();
        guide.start({K::accessibility}, state);
        sim->clock().advance(0.5);
        ASSERT_EQ(PermissionGuide::settingsWindowFrame(), std::optional<Rect>(c.settings));
        ASSERT_TRUE(guide.panel);
        EXPECT_EQ(guide.cardFrame(), (Rect{c.panel, PermissionGuide::panelSize}));
        guide.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The window carries a transparent margin for the shadow: the card itself, not the window, stands
// where the panel was placed, and the window is asked onto every desktop.
TEST_F(PermissionGuideRun, TheCardStandsWherePlacedWithTheShadowAroundItOnEveryDesktop)
{
    guide().start({K::accessibility}, *state);
    advance(0.5);
    ASSERT_TRUE(guide().panel);
    const auto settingsFrame = PermissionGuide::settingsWindowFrame();
    ASSERT_TRUE(settingsFrame.has_value());
    const Rect placed{PermissionGuide::panelOrigin(*settingsFrame, sim->host().displays().mainDisplay()->visibleFrame),
                      PermissionGuide::panelSize};

    auto* view = guide().panel->findChild<PermissionGuideView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(ScreenGeometry::fromQt(QRect(view->mapToGlobal(QPoint()), view->size())), placed);
    EXPECT_EQ(guide().cardFrame(), placed);
    const Rect window = QtWindowFrame::frame(*guide().panel);
    EXPECT_GT(window.size.width, placed.size.width);
    EXPECT_TRUE(window.contains(placed));

    const auto requests = sim->simApplication().allDesktopsRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), guide().panel->windowHandle());

    // The panel over a light desktop, to look at the shadow.
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/shell"));
    QDir().mkpath(folder);
    QImage shot(guide().panel->size(), QImage::Format_ARGB32);
    shot.fill(QColor(236, 236, 236));
    QPainter painter(&shot);
    guide().panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/guide-shadow.png")));
}
