#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/WindowServer.h"
#include "Shared/Window/AXElement.h"
#include "Shared/Window/WindowElement.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

using Request = SimAccessibility::Request;
using Kind = Request::Kind;

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace WindowElementTestsFixtures {

const QString kEnhanced = QStringLiteral("AXEnhancedUserInterface");

class WindowElementTest : public ::testing::Test {
protected:
    WindowElementTest()
    {
        app = sim->desktop().launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor")).pid;
        window = ax().addWindow(app, {100, 100, 800, 600}, QStringLiteral("Notes"));
    }

    SimAccessibility& ax() { return sim->simAccessibility(); }
    double now() { return toSeconds(sim->clock().uptime()); }
    WindowElement element() const { return WindowElement(windowCopy(), app); }
    AXUIElement windowCopy() const
    {
        AXUIElement e(window.processID(), window.node());
        e.setMessagingTimeout(WindowElement::messagingTimeout);
        return e;
    }
    // The writes the application received, as (attribute, value) pairs, and the reads by name.
    std::vector<std::pair<Kind, QString>> traffic()
    {
        std::vector<std::pair<Kind, QString>> list;
        for (const Request& r : ax().requests(app)) list.emplace_back(r.kind, r.attribute);
        return list;
    }
    std::optional<Rect> listedBounds()
    {
        for (const auto& w : sim->host().windowServer().onScreenWindows())
            if (w.ownerPID == app) return w.bounds;
        return std::nullopt;
    }

    SimHost::Scope sim;
    int app = 0;
    AXUIElement window;
};

}  // namespace WindowElementTestsFixtures

using namespace WindowElementTestsFixtures;

// ---- typed reads

TEST_F(WindowElementTest, TypedReadsGiveAbsentForMissingOrIllTypedValues)
{
    const QString missing = QStringLiteral("AXNoSuchThing");
    EXPECT_EQ(AX::value<QString>(window, missing), std::nullopt);
    EXPECT_EQ(AX::axElement(window, missing), std::nullopt);
    EXPECT_TRUE(AX::axElements(window, missing).empty());
    EXPECT_EQ(AX::axValue<Point>(window, missing, AXValueType::cgPoint), std::nullopt);

    EXPECT_EQ(AX::value<QString>(window, QStringLiteral("AXRole")), QStringLiteral("AXWindow"));
    EXPECT_EQ(AX::axValue<Point>(window, QStringLiteral("AXPosition"), AXValueType::cgPoint), Point({100, 100}));
    // A size is never read out of a point box.
    EXPECT_EQ(AX::axValue<Size>(window, QStringLiteral("AXPosition"), AXValueType::cgSize), std::nullopt);

    ax().setAttribute(window, QStringLiteral("AXFullScreen"), QStringLiteral("yes"));
    EXPECT_EQ(AX::value<bool>(window, QStringLiteral("AXFullScreen")), std::nullopt);
    EXPECT_FALSE(element().isFullScreen());
    ax().setAttribute(window, QStringLiteral("AXFullScreen"), true);
    EXPECT_TRUE(element().isFullScreen());

    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/Users/me/Documents"));
    ax().setAttribute(window, QStringLiteral("AXURL"), folder);
    EXPECT_EQ(AX::value<QUrl>(window, QStringLiteral("AXURL")), folder);
    EXPECT_EQ(AX::value<QString>(window, QStringLiteral("AXURL")), std::nullopt);
}

TEST_F(WindowElementTest, ElementListsKeepOnlyElementsInOrder)
{
    const AXUIElement appElement = ax().application(app);
    const AXUIElement second = ax().addWindow(app, {0, 0, 100, 100});
    auto windows = AX::axElements(appElement, QStringLiteral("AXWindows"));
    ASSERT_EQ(windows.size(), 2u);
    // Front to back: the window added last is in front.
    EXPECT_EQ(windows[0], second);
    EXPECT_EQ(windows[1], window);

    ax().setAttribute(appElement, QStringLiteral("AXWindows"), AXAnyValue::Array{window, QStringLiteral("a text"), second});
    windows = AX::axElements(appElement, QStringLiteral("AXWindows"));
    EXPECT_EQ(windows, (std::vector<AXUIElement>{window, second}));

    ax().setAttribute(appElement, QStringLiteral("AXWindows"), AXAnyValue::Array{});
    EXPECT_TRUE(AX::axElements(appElement, QStringLiteral("AXWindows")).empty());
    // A single element where a list belongs is no list.
    ax().setAttribute(appElement, QStringLiteral("AXWindows"), window);
    EXPECT_TRUE(AX::axElements(appElement, QStringLiteral("AXWindows")).empty());
    EXPECT_EQ(AX::axElement(appElement, QStringLiteral("AXWindows")), window);
}

// ---- frames

TEST_F(WindowElementTest, ReadsTheWindow)
{
    const WindowElement w = element();
    EXPECT_EQ(w.frame(), Rect(100, 100, 800, 600));
    EXPECT_TRUE(w.isResizable());
    EXPECT_FALSE(w.isFullScreen());
    ASSERT_TRUE(w.windowID());
    EXPECT_EQ(sim->host().windowServer().windowAt({150, 150})->number, *w.windowID());
    // An element whose window number cannot be learned has none, never 0.
    EXPECT_EQ(WindowElement(ax().application(app), app).windowID(), std::nullopt);

    SimAccessibility::WindowOptions fixedSize;
    fixedSize.resizable = false;
    const AXUIElement fixed = ax().addWindow(app, {0, 0, 300, 200}, {}, fixedSize);
    EXPECT_FALSE(WindowElement(fixed, app).isResizable());
}

TEST_F(WindowElementTest, SetsAFrameWithTheEnhancedInterfaceOffAndRestoresIt)
{
    ax().setAttribute(ax().application(app), kEnhanced, true);
    ax().setSettable(ax().application(app), kEnhanced, true);
    ax().clearRequests(app);

    WindowElement w = element();
    EXPECT_EQ(w.setFrame(Rect(0, 25, 720, 875)), Rect(0, 25, 720, 875));

    const std::vector<std::pair<Kind, QString>> expected{{Kind::read, kEnhanced},
                                                         {Kind::write, kEnhanced},
                                                         {Kind::write, QStringLiteral("AXSize")},
                                                         {Kind::write, QStringLiteral("AXPosition")},
                                                         {Kind::write, QStringLiteral("AXSize")},
                                                         {Kind::read, QStringLiteral("AXPosition")},
                                                         {Kind::read, QStringLiteral("AXSize")},
                                                         {Kind::write, kEnhanced}};
    EXPECT_EQ(traffic(), expected);
    const auto requests = ax().requests(app);
    EXPECT_EQ(requests[1].value, AXAnyValue(false));
    EXPECT_EQ(requests.back().value, AXAnyValue(true));
    EXPECT_EQ(AX::value<bool>(ax().application(app), kEnhanced), true);
    // The window server lists the window where it was put, at once.
    EXPECT_EQ(listedBounds(), Rect(0, 25, 720, 875));
}

TEST_F(WindowElementTest, WithTheEnhancedInterfaceOnAMoveTakesEffectOnlyLater)
{
    // The behaviour that setFrame works around: an animated move.
    ax().setAttribute(ax().application(app), kEnhanced, true);
    Host::current().accessibility().setAttributeValue(window, QStringLiteral("AXPosition"), AXValue::point({0, 25}));
    EXPECT_EQ(element().frame(), Rect(100, 100, 800, 600));
    sim->clock().advance(SimAccessibility::animationTime);
    EXPECT_EQ(element().frame(), Rect(0, 25, 800, 600));
}

TEST_F(WindowElementTest, RestoresTheFlagWhenAStepFails)
{
    ax().setAttribute(ax().application(app), kEnhanced, true);
    ax().setSettable(ax().application(app), kEnhanced, true);

    // The window refuses to move: the frame read back says where it stayed.
    ax().refuseWrites(window, QStringLiteral("AXPosition"));
    EXPECT_EQ(element().setFrame(Rect(0, 25, 800, 600)), Rect(100, 100, 800, 600));
    EXPECT_EQ(AX::value<bool>(ax().application(app), kEnhanced), true);

    // The frame cannot be read back at all.
    ax().removeAttribute(window, QStringLiteral("AXSize"));
    EXPECT_EQ(element().setFrame(Rect(0, 25, 800, 600)), std::nullopt);
    EXPECT_EQ(traffic().back(), std::make_pair(Kind::write, kEnhanced));
    EXPECT_EQ(AX::value<bool>(ax().application(app), kEnhanced), true);
}

TEST_F(WindowElementTest, WithoutTheFlagNothingIsWrittenToIt)
{
    element().setFrame(Rect(0, 25, 800, 600));
    for (const auto& [kind, attribute] : traffic()) EXPECT_FALSE(kind == Kind::write && attribute == kEnhanced);
}

TEST_F(WindowElementTest, MovingWithoutResizingWritesOnlyThePosition)
{
    ax().clearRequests(app);
    EXPECT_EQ(element().setFrame(Rect(10, 40, 300, 300), false), Rect(10, 40, 800, 600));
    int writes = 0;
    for (const auto& [kind, attribute] : traffic())
        if (kind == Kind::write) {
            ++writes;
            EXPECT_EQ(attribute, QStringLiteral("AXPosition"));
        }
    EXPECT_EQ(writes, 1);
}

TEST_F(WindowElementTest, ARefusedSizeIsReportedAsTheSizeAccepted)
{
    SimAccessibility::WindowOptions limits;
    limits.maxSize = Size{1000, 700};
    const AXUIElement limited = ax().addWindow(app, {0, 25, 400, 300}, {}, limits);
    EXPECT_EQ(WindowElement(limited, app).setFrame(Rect(0, 25, 1440, 875)), Rect(0, 25, 1000, 700));
}

TEST_F(WindowElementTest, MinimisingTakesTheWindowOffScreen)
{
    element().minimize();
    EXPECT_EQ(listedBounds(), std::nullopt);
    EXPECT_EQ(AX::value<bool>(window, QStringLiteral("AXMinimized")), true);
    // It is still one of the application's windows.
    EXPECT_EQ(WindowElement::windows(app).size(), 1u);
}

// ---- finders

TEST_F(WindowElementTest, FindsTheFrontApplicationsFocusedWindow)
{
    const AXUIElement other = ax().addWindow(app, {0, 0, 200, 200});
    ax().focus(other);
    EXPECT_EQ(WindowElement::focused(), std::nullopt);  // the program itself is in front, with no window
    sim->desktop().activate(app);
    const auto focused = WindowElement::focused();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->element, other);
    EXPECT_EQ(focused->pid, app);
    EXPECT_EQ(focused->element.messagingTimeout(), WindowElement::messagingTimeout);
}

TEST_F(WindowElementTest, TheFocusedWindowMayBeTheProgramsOwn)
{
    QWidget own;
    own.setWindowTitle(QStringLiteral("Settings"));
    own.setGeometry(200, 200, 300, 200);
    own.show();
    own.activateWindow();
    for (int i = 0; i < 100 && QGuiApplication::focusWindow() != own.windowHandle(); ++i) QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), own.windowHandle());
    const auto focused = WindowElement::focused();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->pid, sim->desktop().ownApplication().pid);
    EXPECT_EQ(focused->frame(), Rect::from(QRectF(own.frameGeometry())));
    EXPECT_EQ(focused->windowID(), sim->host().windowServer().windowNumber(*own.windowHandle()));
}

TEST_F(WindowElementTest, ListsEveryWindowOfAProcess)
{
    const AXUIElement second = ax().addWindow(app, {0, 0, 200, 200});
    ax().setAttribute(second, QStringLiteral("AXMinimized"), true);
    const auto windows = WindowElement::windows(app);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].element, second);  // front to back
    EXPECT_EQ(windows[1].element, window);
    for (const auto& w : windows) {
        EXPECT_EQ(w.pid, app);
        EXPECT_EQ(w.element.messagingTimeout(), WindowElement::messagingTimeout);
    }
    EXPECT_TRUE(WindowElement::windows(99999).empty());
}

TEST_F(WindowElementTest, HitTestReachesTheWindowThroughTheElementsWindowAttribute)
{
    const AXUIElement button = ax().addElement(
        window, QStringLiteral("AXButton"),
        {{QStringLiteral("AXPosition"), AXValue::point({300, 300})}, {QStringLiteral("AXSize"), AXValue::size({80, 24})}});
    ax().clearRequests(app);
    const auto hit = WindowElement::under({310, 310});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->element, window);
    EXPECT_EQ(hit->pid, app);
    for (const auto& [kind, attribute] : traffic()) EXPECT_NE(attribute, QStringLiteral("AXParent"));
    EXPECT_EQ(ax().requests(app)[2].element, button);  // the button's "AXWindow" was read

    EXPECT_EQ(WindowElement::under({2000, 2000}), std::nullopt);
}

TEST_F(WindowElementTest, HitTestNeverGivesTheProgramsOwnWindow)
{
    QWidget own;
    own.setGeometry(150, 150, 200, 200);
    own.show();
    EXPECT_EQ(WindowElement::under({200, 200}), std::nullopt);
    // Beside it the other application's window is found.
    EXPECT_TRUE(WindowElement::under({600, 600}));
}

TEST_F(WindowElementTest, HitTestClimbsAtMostThirtyParents)
{
    // A chain of groups under the window, none of which names its window.
    auto chain = [&](int depth) {
        AXUIElement parent = window;
        std::vector<AXUIElement> groups;
        for (int i = 0; i < depth; ++i) {
            parent = ax().addElement(parent, QStringLiteral("AXGroup"),
                                     {{QStringLiteral("AXPosition"), AXValue::point({200, 200})},
                                      {QStringLiteral("AXSize"), AXValue::size({100, 100})}});
            ax().removeAttribute(parent, QStringLiteral("AXWindow"));
            groups.push_back(parent);
        }
        return groups;
    };
    auto groups = chain(30);
    EXPECT_EQ(WindowElement::under({250, 250})->element, window);

    ax().addElement(
        groups.back(), QStringLiteral("AXGroup"),
        {{QStringLiteral("AXPosition"), AXValue::point({200, 200})}, {QStringLiteral("AXSize"), AXValue::size({100, 100})}});
    // The hit element is now 31 steps below the window; its "AXWindow" was never removed, so cut
    // that path too.
    AXUIElement deepest;
    Host::current().accessibility().elementAtPosition(Host::current().accessibility().systemWide(), 250, 250, deepest);
    ax().removeAttribute(deepest, QStringLiteral("AXWindow"));
    ax().clearRequests(app);
    EXPECT_EQ(WindowElement::under({250, 250}), std::nullopt);
    int parentReads = 0;
    for (const auto& [kind, attribute] : traffic()) parentReads += attribute == QStringLiteral("AXParent");
    EXPECT_EQ(parentReads, 30);
}

TEST_F(WindowElementTest, AnElementWithoutAWindowAncestorGivesAbsent)
{
    const AXUIElement floating = ax().addElement(ax().application(app), QStringLiteral("AXGroup"));
    ax().removeAttribute(floating, QStringLiteral("AXWindow"));
    // It is what the platform reports at the point, lying over the window.
    const AXUIElement inner = ax().addElement(
        window, QStringLiteral("AXGroup"),
        {{QStringLiteral("AXPosition"), AXValue::point({200, 200})}, {QStringLiteral("AXSize"), AXValue::size({50, 50})}});
    ax().setAttribute(inner, QStringLiteral("AXWindow"), floating);
    EXPECT_EQ(WindowElement::under({210, 210}), std::nullopt);
}

// ---- applications that do not answer

TEST_F(WindowElementTest, AnApplicationThatNeverAnswersCostsTheTimeOutPerCall)
{
    ax().setResponseDelay(app, SimAccessibility::never);
    WindowElement w = element();

    double start = now();
    EXPECT_EQ(w.frame(), std::nullopt);  // one call: the position read fails
    EXPECT_DOUBLE_EQ(now() - start, 0.5);

    start = now();
    EXPECT_TRUE(WindowElement::windows(app).empty());
    EXPECT_DOUBLE_EQ(now() - start, 0.5);

    // Flag read, size, position, size, position read back: five calls of at most 0.5 s.
    start = now();
    EXPECT_EQ(w.setFrame(Rect(0, 25, 400, 300)), std::nullopt);
    EXPECT_DOUBLE_EQ(now() - start, 2.5);

    sim->desktop().activate(app);
    start = now();
    EXPECT_EQ(WindowElement::focused(), std::nullopt);
    EXPECT_DOUBLE_EQ(now() - start, 0.5);

    start = now();
    EXPECT_EQ(WindowElement::under({150, 150}), std::nullopt);
    EXPECT_LE(now() - start, 6.0);  // the hit test goes through the system-wide element
    EXPECT_TRUE(ax().requests(app).empty());
}

TEST_F(WindowElementTest, ASlowApplicationCostsOnlyItsDelay)
{
    ax().setResponseDelay(app, std::chrono::milliseconds(200));
    const double start = now();
    EXPECT_EQ(element().frame(), Rect(100, 100, 800, 600));
    EXPECT_NEAR(now() - start, 0.4, 1e-9);
}

TEST_F(WindowElementTest, AWindowThatHasGoneHasNoFrame)
{
    WindowElement w = element();
    ax().removeElement(window);
    EXPECT_EQ(w.frame(), std::nullopt);
    EXPECT_EQ(w.windowID(), std::nullopt);
    EXPECT_FALSE(w.isResizable());
    EXPECT_EQ(w.setFrame(Rect(0, 0, 10, 10)), std::nullopt);

    const AXUIElement other = ax().addWindow(app, {0, 0, 100, 100});
    sim->desktop().terminate(app);
    EXPECT_EQ(WindowElement(other, app).frame(), std::nullopt);
    EXPECT_TRUE(WindowElement::windows(app).empty());
}
