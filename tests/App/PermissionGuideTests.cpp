#include "App/AppState.h"
#include "App/PermissionGuide.h"
#include "App/PermissionKind.h"

#include "Platform/Host.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Workspace.h"

#include <QUrl>

#include <gtest/gtest.h>

using K = PermissionKind;

TEST(PermissionGuide, PlansEachMissingStepOnceInOrderOfFirstMention)
{
    const struct {
        const char* name;
        int major;
        bool accessibility, inputMonitoring, pasteboardAllowed;
        std::vector<K> kinds;
        std::vector<K> steps;
        bool needsRelaunch;
    } cases[] = {
        {"nothing granted, duplicates",
         15,
         false,
         false,
         false,
         {K::pasteboard, K::accessibility, K::pasteboard, K::inputMonitoring, K::accessibility},
         {K::pasteboard, K::accessibility, K::inputMonitoring},
         false},
        {"granted before its turn is skipped",
         15,
         true,
         false,
         false,
         {K::accessibility, K::inputMonitoring, K::pasteboard},
         {K::inputMonitoring, K::pasteboard},
         false},
        {"full disk access granted after start-up still missing",
         15,
         true,
         true,
         true,
         {K::fullDiskAccess},
         {K::fullDiskAccess},
         false},
        {"27: accessibility covers input monitoring",
         27,
         false,
         false,
         true,
         {K::accessibility, K::inputMonitoring},
         {K::accessibility},
         false},
        {"27: input monitoring alone asks for accessibility",
         27,
         false,
         false,
         true,
         {K::inputMonitoring, K::accessibility},
         {K::accessibility},
         false},
        {"27: accessibility granted, input monitoring not yet in effect", 27, true, false, true, {K::inputMonitoring}, {}, true},
        {"27: both granted", 27, true, true, true, {K::inputMonitoring}, {}, false},
        {"26: input monitoring is a step of its own", 26, true, false, true, {K::inputMonitoring}, {K::inputMonitoring}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost::Scope sim;
        auto& permissions = sim->simPermissions();
        // .4: the release from which the pasteboard may be guarded.
        permissions.setOperatingSystemVersion({c.major, 4, 0});
        permissions.setAccessibility(c.accessibility);
        permissions.setInputMonitoring(c.inputMonitoring);
        permissions.setFullDiskAccess(false);
        permissions.setPasteboardAccessBehavior(c.pasteboardAllowed ? SystemPermissions::pasteboardAlwaysAllow
                                                                    : SystemPermissions::pasteboardAsk);
        AppState state;
        permissions.setFullDiskAccess(true);  // shows only after a restart
        PermissionGuide& guide = PermissionGuide::shared();
        guide.state = &state;
        EXPECT_EQ(guide.plan(c.kinds), c.steps);
        EXPECT_EQ(guide.needsRelaunch(), c.needsRelaunch);
    }
}

TEST(PermissionGuide, AnOverrideDecidesAloneAndNeverNeedsARelaunch)
{
    SimHost::Scope sim;
    sim->simPermissions().setOperatingSystemVersion({27, 0, 0});
    sim->simPermissions().setAccessibility(true);
    sim->simPermissions().setInputMonitoring(false);
    AppState state;
    PermissionGuide& guide = PermissionGuide::shared();
    guide.state = &state;
    ASSERT_TRUE(guide.needsRelaunch());
    guide.grantedOverride = [](K kind) { return kind == K::pasteboard; };
    EXPECT_EQ(guide.plan({K::pasteboard, K::accessibility, K::fullDiskAccess}),
              (std::vector<K>{K::accessibility, K::fullDiskAccess}));
    EXPECT_FALSE(guide.needsRelaunch());
    // Without a state nothing counts as granted.
    guide.grantedOverride = nullptr;
    guide.state = nullptr;
    EXPECT_EQ(guide.plan({K::accessibility}), std::vector<K>{K::accessibility});
}

TEST(PermissionKind, PaneTitlesFollowTheSystemVersionAndOpenAsksThenOpensThePane)
{
    for (const int major : {15, 27}) {
        SCOPED_TRACE(major);
        SimHost::Scope sim;
        sim->simPermissions().setOperatingSystemVersion({major, 0, 0});
        const bool newer = major >= 27;
        EXPECT_EQ(PermissionKinds::accessibilityCoversInputMonitoring(), newer);
        EXPECT_EQ(PermissionKinds::paneTitle(K::accessibility),
                  newer ? QStringLiteral("设备控制和数据访问") : QStringLiteral("辅助功能"));
        EXPECT_EQ(PermissionKinds::paneTitle(K::pasteboard), newer ? QStringLiteral("从其他App粘贴") : QStringLiteral("粘贴"));
        EXPECT_EQ(PermissionKinds::paneTitle(K::inputMonitoring), QStringLiteral("输入监控"));
        EXPECT_EQ(PermissionKinds::title(K::pasteboard), QStringLiteral("读取剪贴板"));
        // Read once per host: a later change of the version does not move it.
        sim->simPermissions().setOperatingSystemVersion({newer ? 15 : 27, 0, 0});
        EXPECT_EQ(PermissionKinds::accessibilityCoversInputMonitoring(), newer);
    }

    SimHost::Scope sim;
    sim->simPermissions().setAccessibility(false);
    for (const K kind : PermissionKinds::allCases) PermissionKinds::open(kind);
    const auto state = sim->simPermissions().state();
    EXPECT_EQ(state.accessibilityPrompts, 1);
    EXPECT_EQ(state.listenEventRequests, 1);
    EXPECT_EQ(sim->defaults().boolean(PasteboardAccess::requestedKey), true);
    const QStringList opened = [&] {
        QStringList all;
        for (const QUrl& url : sim->simWorkspace().openedURLs()) all << url.toString();
        return all;
    }();
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"),
                           QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"),
                           QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard"),
                           QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles")}));
}

TEST(PermissionGuide, ThePanelGoesToTheFirstSideOfTheSettingsWindowWhereItFits)
{
    const Rect screen{{0, 0}, {1440, 875}};
    const struct {
        const char* name;
        Rect settings;
        Point origin;
    } cases[] = {
        {"room below", {{330, 200}, {780, 560}}, {520, 200 - 92 - 12}},
        {"against the bottom edge: right", {{100, 10}, {780, 560}}, {100 + 780 + 12, 10 + 280 - 46}},
        {"against the bottom and right edges: left", {{650, 10}, {780, 560}}, {650 - 412, 10 + 280 - 46}},
        {"bottom, left and right taken: above", {{300, 10}, {780, 560}}, {300 + 390 - 200, 10 + 560 + 12}},
        {"nowhere beside it: over its upper right part", {{0, 0}, {1440, 875}}, {1440 - 416, 875 - 152}},
        {"just fits below, edge included", {{330, 104}, {780, 560}}, {520, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Point origin = PermissionGuide::panelOrigin(c.settings, screen);
        EXPECT_DOUBLE_EQ(origin.x, c.origin.x);
        EXPECT_DOUBLE_EQ(origin.y, c.origin.y);
    }
}

TEST(PermissionGuide, TheSettingsWindowFrameIsItsFirstLargeNormalWindowInScreenCoordinates)
{
    SimHost::Scope sim;
    EXPECT_FALSE(PermissionGuide::settingsWindowFrame().has_value());
    SimSystemSettings::Behaviour never;
    never.windowDelay = std::nullopt;
    sim->setSystemSettingsBehaviour(never);
    ASSERT_TRUE(sim->host().workspace().open(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security"))));
    EXPECT_FALSE(PermissionGuide::settingsWindowFrame().has_value());  // running, no window yet
    auto settings = sim->systemSettings();
    settings->quit();

    // A small window of its own and a floating one do not count; the frame flips to bottom-left.
    SimSystemSettings::Behaviour small;
    small.windowDelay = Duration::zero();
    small.frame = Rect{{100, 50}, {300, 560}};
    sim->setSystemSettingsBehaviour(small);
    ASSERT_TRUE(sim->host().workspace().open(QUrl(QStringLiteral("x-apple.systempreferences:x"))));
    const int pid = sim->systemSettings()->pid();
    EXPECT_FALSE(PermissionGuide::settingsWindowFrame().has_value());
    sim->simWindows().addWindow(pid, Rect{{0, 30}, {900, 700}}, QStringLiteral("floating"), 3);
    EXPECT_FALSE(PermissionGuide::settingsWindowFrame().has_value());
    sim->simWindows().addWindow(pid, Rect{{200, 100}, {780, 560}}, QStringLiteral("System Settings"), 0);
    const auto frame = PermissionGuide::settingsWindowFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, (Rect{{200, 900 - 660}, {780, 560}}));
}
