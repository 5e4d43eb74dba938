#include "Capture/CaptureWindowSnapshot.h"

#include "Platform/Accessibility.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimSystem.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowLevel.h"
#include "support/TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using CaptureWindowSnapshot::targets;

constexpr std::int32_t snapshotOwnPID = 77;
const Rect leftScreen(0, 0, 1440, 900);
const Rect rightScreen(1440, 0, 1280, 800);
const std::vector<Rect> bothScreens{leftScreen, rightScreen};

CaptureRawWindow rawWindow(std::uint32_t id, Rect bounds, int layer = WindowLevel::normal, std::int32_t pid = 500)
{
    CaptureRawWindow w;
    w.windowID = id;
    w.ownerPID = pid;
    w.bundleID = QStringLiteral("com.example.app");
    w.ownerName = QStringLiteral("App");
    w.layer = layer;
    w.bounds = bounds;
    return w;
}

CaptureRawWindow dockWindow(std::uint32_t id, Rect bounds)
{
    CaptureRawWindow w = rawWindow(id, bounds, WindowLevel::dock, 600);
    w.bundleID = CaptureWindowSnapshot::dockBundleID;
    w.ownerName = QStringLiteral("Dock");
    return w;
}

CaptureRawWindow serverWindow(std::uint32_t id, Rect bounds, std::optional<QString> name)
{
    CaptureRawWindow w = rawWindow(id, bounds, WindowLevel::mainMenu, 90);
    w.bundleID.reset();
    w.ownerName = QStringLiteral("Window Server");
    w.name = std::move(name);
    return w;
}

template <typename F>
CaptureRawWindow with(CaptureRawWindow w, F change)
{
    change(w);
    return w;
}

std::vector<std::uint32_t> ids(const std::vector<CaptureWindowTarget>& list)
{
    std::vector<std::uint32_t> out;
    for (const auto& t : list) out.push_back(t.windowID);
    return out;
}

struct TargetCase {
    const char* what;
    std::vector<CaptureRawWindow> windows;
    std::optional<Rect> dockBar;
    std::vector<std::uint32_t> offered;  // on the left display, in order
};

}  // namespace

TEST(CaptureWindowSnapshot, TheRulesOfTheTargetsDecideWhichWindowsAreOffered)
{
    const Rect dockBar(420, 830, 600, 66);
    const std::vector<TargetCase> cases{
        {"alpha 0.01 is dropped, 0.011 offered",
         {with(rawWindow(1, Rect(10, 10, 100, 100)), [](auto& w) { w.alpha = 0.01; }),
          with(rawWindow(2, Rect(10, 10, 100, 100)), [](auto& w) { w.alpha = 0.011; })},
         {},
         {2}},
        {"7.9 points wide is dropped, 8 x 8 offered",
         {rawWindow(1, Rect(10, 10, 7.9, 100)), rawWindow(2, Rect(10, 10, 8, 8)), rawWindow(3, Rect(10, 10, 100, 7.9))},
         {},
         {2}},
        {"the Dock bar is offered once whatever the number of Dock-level windows; its full-display window never",
         {dockWindow(1, leftScreen), dockWindow(2, Rect(400, 820, 640, 80)), rawWindow(3, Rect(10, 10, 100, 100))},
         dockBar,
         {1, 3}},
        {"without a Dock bar the Dock-level windows are dropped",
         {dockWindow(1, leftScreen), dockWindow(2, Rect(400, 820, 640, 80))},
         {},
         {}},
        {"a floating window covering a display needs a non-empty title",
         {rawWindow(1, leftScreen, WindowLevel::floating),
          with(rawWindow(2, leftScreen, WindowLevel::floating), [](auto& w) { w.name = QString(); }),
          with(rawWindow(3, leftScreen, WindowLevel::floating), [](auto& w) { w.name = QStringLiteral("演示"); }),
          rawWindow(4, Rect(0, 0, 600, 400), WindowLevel::floating)},
         {},
         {3, 4}},
        {"status level: 44 high dropped, 45 offered unless it covers a display",
         {rawWindow(1, Rect(100, 0, 30, 44), WindowLevel::status), rawWindow(2, Rect(100, 0, 30, 45), WindowLevel::status),
          rawWindow(3, leftScreen, WindowLevel::status)},
         {},
         {2}},
        {"the menu bar is offered whatever its height; other Window Server windows up to 60 high",
         {serverWindow(1, Rect(0, 0, 1440, 80), QStringLiteral("Menubar")), serverWindow(2, Rect(0, 0, 200, 60), std::nullopt),
          serverWindow(3, Rect(0, 0, 200, 61), std::nullopt),
          with(serverWindow(4, Rect(0, 0, 200, 20), std::nullopt), [](auto& w) { w.layer = WindowLevel::normal; })},
         {},
         {1, 2}},
        {"main menu, pop-up menu and other levels",
         {rawWindow(1, Rect(0, 0, 200, 60), WindowLevel::mainMenu), rawWindow(2, Rect(0, 0, 200, 61), WindowLevel::mainMenu),
          rawWindow(3, Rect(50, 50, 200, 300), WindowLevel::popUpMenu), rawWindow(4, leftScreen, WindowLevel::popUpMenu),
          rawWindow(5, Rect(50, 50, 200, 300), 1000)},
         {},
         {1, 3}},
        {"below normal only Notification Center, not too low and not covering a display",
         {with(rawWindow(1, Rect(1000, 40, 350, 90), -1),
               [](auto& w) { w.bundleID = QStringLiteral("com.apple.notificationcenterui"); }),
          rawWindow(2, Rect(1000, 40, 350, 90), -1),
          with(rawWindow(3, Rect(1000, 40, 350, 90), WindowLevel::desktopIcon - 11),
               [](auto& w) { w.bundleID = QStringLiteral("com.apple.notificationcenterui"); }),
          with(rawWindow(4, leftScreen, -1), [](auto& w) { w.bundleID = QStringLiteral("com.apple.notificationcenterui"); })},
         {},
         {1}},
        {"excluded windows and windows on the other display only",
         {rawWindow(1, Rect(10, 10, 100, 100)), rawWindow(2, Rect(10, 10, 100, 100)), rawWindow(3, Rect(1500, 10, 100, 100))},
         {},
         {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Window 1 is excluded only in the case that says so.
        const std::string what = c.what;
        const std::set<std::uint32_t> excluded = what.rfind("excluded", 0) == 0 ? std::set<std::uint32_t>{1u}
                                                                                : std::set<std::uint32_t>{};
        EXPECT_EQ(ids(targets(c.windows, leftScreen, bothScreens, excluded, snapshotOwnPID, c.dockBar)), c.offered);
    }
}

TEST(CaptureWindowSnapshot, AWindowAcrossTwoDisplaysIsATargetOnBothWithItsLocalPart)
{
    const std::vector<CaptureRawWindow> windows{rawWindow(1, Rect(1340, 100, 300, 200))};
    const auto left = targets(windows, leftScreen, bothScreens, {}, snapshotOwnPID, {});
    const auto right = targets(windows, rightScreen, bothScreens, {}, snapshotOwnPID, {});
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(left[0].axFrame, Rect(1340, 100, 300, 200));
    EXPECT_EQ(right[0].axFrame, left[0].axFrame);
    // Display-local: bottom-left origin of each display, y up.
    EXPECT_EQ(left[0].localRect, Rect(1340, 600, 100, 200));
    EXPECT_EQ(right[0].localRect, Rect(0, 500, 200, 200));
    EXPECT_TRUE(left[0].supportsAXProbe);
}

TEST(CaptureWindowSnapshot, TheDockBarIsOfferedOncePerDisplayItLiesOn)
{
    const Rect bar(1240, 700, 400, 60);  // across both displays
    const std::vector<CaptureRawWindow> windows{dockWindow(9, leftScreen), dockWindow(10, rightScreen)};
    for (const Rect& screen : bothScreens) {
        const auto list = targets(windows, screen, bothScreens, {}, snapshotOwnPID, bar);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].windowID, 9u);
        EXPECT_EQ(list[0].axFrame, bar);
        EXPECT_TRUE(list[0].isDock);
        EXPECT_FALSE(list[0].isChromium);
        EXPECT_TRUE(list[0].supportsAXProbe);
    }
    // A bar on the other display only: this display offers nothing of the Dock.
    EXPECT_TRUE(targets(windows, leftScreen, bothScreens, {}, snapshotOwnPID, Rect(1800, 700, 300, 60)).empty());
}

TEST(CaptureWindowSnapshot, WhoMayBeProbed)
{
    auto chromium = with(rawWindow(2, Rect(10, 10, 100, 100)), [](auto& w) { w.isChromium = true; });
    const std::vector<CaptureRawWindow> windows{rawWindow(1, Rect(10, 10, 100, 100), WindowLevel::normal, snapshotOwnPID),
                                                chromium, rawWindow(3, Rect(10, 10, 100, 100), WindowLevel::normal, 0),
                                                serverWindow(4, Rect(0, 0, 1440, 25), QStringLiteral("Menubar")),
                                                rawWindow(5, Rect(10, 10, 100, 100))};
    const auto list = targets(windows, leftScreen, bothScreens, {}, snapshotOwnPID, {});
    ASSERT_EQ(ids(list), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    std::vector<bool> probes;
    for (const auto& t : list) probes.push_back(t.supportsAXProbe);
    // The program's own window (offered, not excluded), Chromium, no process, the window server.
    EXPECT_EQ(probes, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_TRUE(list[1].isChromium);
}

TEST(CaptureWindowSnapshot, ChromiumByPrefixOrByTheElectronFrameworkFileTestedOncePerBundle)
{
    EXPECT_TRUE(CaptureWindowSnapshot::isChromiumApp(QStringLiteral("org.chromium.Chromium"), std::nullopt));
    EXPECT_TRUE(CaptureWindowSnapshot::isChromiumApp(QStringLiteral("com.openai.codex.x"), std::nullopt));
    EXPECT_FALSE(CaptureWindowSnapshot::isChromiumApp(QStringLiteral("org.Chromium.x"), std::nullopt));
    EXPECT_FALSE(CaptureWindowSnapshot::isChromiumApp(std::nullopt, std::nullopt));
    EXPECT_EQ(CaptureWindowSnapshot::chromiumBundlePrefixes().size(), 19u);

    TempFolder folder;
    const QString electron = folder.path() + QStringLiteral("/Electron.app");
    const QString plain = folder.path() + QStringLiteral("/Plain.app");
    ASSERT_TRUE(QDir().mkpath(electron + QStringLiteral("/Contents/Frameworks/Electron Framework.framework")));
    ASSERT_TRUE(QDir().mkpath(plain + QStringLiteral("/Contents/Frameworks")));
    CaptureWindowSnapshot::clearChromiumPathCache();
    const int before = CaptureWindowSnapshot::electronFileTests();
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(CaptureWindowSnapshot::isChromiumApp(QStringLiteral("com.example.e"), QUrl::fromLocalFile(electron)));
        EXPECT_FALSE(CaptureWindowSnapshot::isChromiumApp(QStringLiteral("com.example.p"), QUrl::fromLocalFile(plain)));
    }
    EXPECT_EQ(CaptureWindowSnapshot::electronFileTests() - before, 2);
    // The cache is emptied once it holds more than 256 entries: the first bundle is tested again.
    for (int i = 0; i < 255; ++i)
        CaptureWindowSnapshot::isChromiumApp(std::nullopt, QUrl::fromLocalFile(folder.path() + QStringLiteral("/n%1").arg(i)));
    const int filled = CaptureWindowSnapshot::electronFileTests();
    EXPECT_TRUE(CaptureWindowSnapshot::isChromiumApp(std::nullopt, QUrl::fromLocalFile(electron)));
    EXPECT_EQ(CaptureWindowSnapshot::electronFileTests(), filled);  // still cached (257 entries)
    CaptureWindowSnapshot::isChromiumApp(std::nullopt, QUrl::fromLocalFile(folder.path() + QStringLiteral("/last")));
    EXPECT_TRUE(CaptureWindowSnapshot::isChromiumApp(std::nullopt, QUrl::fromLocalFile(electron)));
    EXPECT_EQ(CaptureWindowSnapshot::electronFileTests(), filled + 2);
}

TEST(CaptureWindowSnapshot, TheRawListCarriesOwnersBundlesAndTheDock)
{
    SimHost::Scope host;
    auto& desktop = host->desktop();
    auto& windows = host->simWindows();
    const auto chromium = desktop.launch(QStringLiteral("com.example.tool"), QStringLiteral("Tool"));
    TempFolder folder;
    const QString bundle = folder.path() + QStringLiteral("/Tool.app");
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/Frameworks/Electron Framework.framework")));
    desktop.setBundlePath(chromium.pid, bundle);
    const auto editor = desktop.launch(QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    const auto a = windows.addWindow(chromium.pid, Rect(10, 40, 300, 200), QStringLiteral("一"));
    const auto b = windows.addWindow(editor.pid, Rect(100, 80, 300, 200), std::nullopt, WindowLevel::normal, 0.5);
    const auto c = windows.addWindow(chromium.pid, Rect(200, 120, 300, 200), QStringLiteral("三"));
    const auto gone = desktop.launch(QStringLiteral("com.example.gone"), QStringLiteral("Gone"));
    const auto lost = windows.addWindow(gone.pid, Rect(0, 0, 50, 50));
    const auto orphan = windows.addWindow(99999, Rect(0, 0, 60, 60));
    const auto system = host->simSystem().showSystemWindows();

    const auto raw = CaptureWindowSnapshot::rawWindows();
    ASSERT_EQ(raw.dockPID, system.dockPid);
    const auto find = [&](std::uint32_t id) {
        return *std::find_if(raw.windows.begin(), raw.windows.end(), [id](const auto& w) { return w.windowID == id; });
    };
    EXPECT_TRUE(find(a).isChromium);
    EXPECT_TRUE(find(c).isChromium);
    EXPECT_EQ(find(a).name, QStringLiteral("一"));
    EXPECT_EQ(find(b).bundleID, QStringLiteral("com.example.editor"));
    EXPECT_EQ(find(b).alpha, 0.5);
    EXPECT_FALSE(find(b).isChromium);
    EXPECT_EQ(find(system.menuBar).ownerName, QStringLiteral("Window Server"));
    EXPECT_EQ(find(system.menuBar).bundleID, std::nullopt);
    EXPECT_EQ(find(lost).bundleID, QStringLiteral("com.example.gone"));
    EXPECT_EQ(find(system.menuBar).layer, WindowLevel::mainMenu);
    // A window whose process is no running application (it quit meanwhile) is kept, without a bundle.
    EXPECT_EQ(find(orphan).bundleID, std::nullopt);
    EXPECT_FALSE(find(orphan).isChromium);

    // Front to back: the list as the window server gives it.
    std::vector<std::uint32_t> order;
    for (const auto& w : raw.windows) order.push_back(w.windowID);
    std::vector<std::uint32_t> listed;
    for (const auto& w : host->simWindows().onScreenWindows()) listed.push_back(w.number);
    EXPECT_EQ(order, listed);
}

TEST(CaptureWindowSnapshot, TheDockBarComesFromTheDocksAccessibilityTree)
{
    SimHost::Scope host;
    const auto system = host->simSystem().showSystemWindows();
    auto& ax = host->simAccessibility();
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(system.dockPid), system.dockBar);
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(0), std::nullopt);

    // Late answers: the 0.05 s time-out passes on the fake clock.
    ax.setResponseDelay(system.dockPid, std::chrono::milliseconds(60));
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(system.dockPid), std::nullopt);
    ax.setResponseDelay(system.dockPid, std::chrono::milliseconds(10));
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(system.dockPid), system.dockBar);
    ax.setResponseDelay(system.dockPid, Duration::zero());

    // No Accessibility: nothing is asked.
    host->simPermissions().setAccessibility(false);
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(system.dockPid), std::nullopt);
    host->simPermissions().setAccessibility(true);

    // No usable element: a too small frame, then position and size instead of a frame.
    ax.setAttribute(system.dockList, QStringLiteral("AXFrame"), AXValue::rect(Rect(0, 0, 7, 60)));
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(system.dockPid), std::nullopt);
    ax.setAttribute(system.dockList, QStringLiteral("AXFrame"), AXValue::rect(Rect(0, 0, 0, 60)));
    ax.setAttribute(system.dockList, QStringLiteral("AXPosition"), AXValue::point(Point{300, 820}));
    ax.setAttribute(system.dockList, QStringLiteral("AXSize"), AXValue::size(Size{500, 70}));
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(system.dockPid), Rect(300, 820, 500, 70));
    ax.setAttribute(system.dockList, QStringLiteral("AXRole"), QStringLiteral("AXGroup"));
    EXPECT_EQ(CaptureWindowSnapshot::fetchDockBarRect(system.dockPid), std::nullopt);
}
