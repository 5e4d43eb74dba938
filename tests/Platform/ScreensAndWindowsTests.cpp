#include "Platform/Accessibility.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Host.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/EventSystem.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowServer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

// Named, not anonymous: the test classes that derive from the fixture live outside it.
namespace ScreensAndWindowsTestsFixtures {

class SimWorldTest : public ::testing::Test {
protected:
    SimWorldTest()
    {
        editor = sim->desktop().launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor")).pid;
        terminal = sim->desktop().launch(QStringLiteral("com.example.Terminal"), QStringLiteral("Terminal")).pid;
    }
    SimAccessibility& ax() { return sim->simAccessibility(); }
    Accessibility& api() { return Accessibility::current(); }
    std::vector<int> owners()
    {
        std::vector<int> list;
        for (const auto& w : sim->host().windowServer().onScreenWindows()) list.push_back(w.ownerPID);
        return list;
    }

    SimHost::Scope sim;
    int editor = 0;
    int terminal = 0;
};

}  // namespace ScreensAndWindowsTestsFixtures

using namespace ScreensAndWindowsTestsFixtures;

// ---- window server

TEST_F(SimWorldTest, ListsWindowsFrontToBackByLevelThenActivation)
{
    ax().addWindow(editor, {0, 25, 600, 400}, QStringLiteral("a.txt"));
    ax().addWindow(terminal, {100, 100, 600, 400}, QStringLiteral("zsh"));
    EXPECT_EQ(owners(), (std::vector<int>{terminal, editor}));

    sim->desktop().activate(editor);
    EXPECT_EQ(owners(), (std::vector<int>{editor, terminal}));

    // A floating window stays in front of normal ones.
    const auto panel = sim->simWindows().addWindow(terminal, {50, 50, 100, 100}, QStringLiteral("HUD"), 3, 0.9);
    const auto list = sim->host().windowServer().onScreenWindows();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].number, panel);
    EXPECT_EQ(list[0].ownerName, QStringLiteral("Terminal"));
    EXPECT_EQ(list[0].alpha, 0.9);
    EXPECT_EQ(list[0].layer, 3);

    EXPECT_EQ(sim->host().windowServer().windowAt({60, 60})->number, panel);
    EXPECT_EQ(sim->host().windowServer().windowAt({650, 450})->ownerPID, terminal);
    EXPECT_EQ(sim->host().windowServer().windowAt({5000, 5000}), std::nullopt);

    sim->desktop().terminate(terminal);
    EXPECT_EQ(owners(), (std::vector<int>{editor}));
}

TEST_F(SimWorldTest, TheProgramsOwnQtWindowsAreItsOwnWindows)
{
    const AXUIElement other = ax().addWindow(editor, {0, 25, 1440, 875});
    QWidget widget;
    widget.setWindowTitle(QStringLiteral("Preferences"));
    widget.setGeometry(300, 200, 500, 400);
    widget.show();

    const int own = sim->desktop().ownApplication().pid;
    const auto list = sim->host().windowServer().onScreenWindows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ownerPID, own);
    EXPECT_EQ(list[0].ownerName, QStringLiteral("Tovrane"));
    EXPECT_EQ(list[0].title, QStringLiteral("Preferences"));
    EXPECT_EQ(list[0].bounds, Rect::from(QRectF(widget.frameGeometry())));
    EXPECT_EQ(sim->host().windowServer().ownWindowNumbers(), std::vector<std::uint32_t>{list[0].number});
    EXPECT_EQ(sim->host().windowServer().windowNumber(*widget.windowHandle()), list[0].number);
    EXPECT_EQ(sim->host().windowServer().windowAt({400, 300})->number, list[0].number);

    // Through accessibility it is the own application's window, and the element at a point on it.
    AXAnyValue windows;
    ASSERT_EQ(api().copyAttributeValue(api().application(own), QStringLiteral("AXWindows"), windows), AXError::success);
    ASSERT_EQ(windows.array()->size(), 1u);
    const AXUIElement mine = *windows.array()->front().element();
    AXAnyValue title;
    api().copyAttributeValue(mine, QStringLiteral("AXTitle"), title);
    EXPECT_EQ(title, AXAnyValue(QStringLiteral("Preferences")));
    AXUIElement hit;
    ASSERT_EQ(api().elementAtPosition(api().systemWide(), 400, 300, hit), AXError::success);
    EXPECT_EQ(hit, mine);
    std::uint32_t number = 0;
    api().windowNumber(mine, number);
    EXPECT_EQ(number, list[0].number);

    // Moving it through accessibility moves the Qt window (once the event loop has passed the move on).
    api().setAttributeValue(mine, QStringLiteral("AXPosition"), AXValue::point({10, 30}));
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.frameGeometry().topLeft(), QPoint(10, 30));

    // The other application's window lies beneath it.
    ASSERT_EQ(api().elementAtPosition(api().systemWide(), 1000, 800, hit), AXError::success);
    EXPECT_EQ(hit, other);

    widget.hide();
    EXPECT_TRUE(sim->host().windowServer().ownWindowNumbers().empty());
}

// ---- accessibility failure modes

TEST_F(SimWorldTest, FailuresComeBackAsTheirErrors)
{
    const AXUIElement window = ax().addWindow(editor, {0, 25, 600, 400});
    const AXUIElement field = ax().addTextField(window, {10, 60, 200, 24}, QStringLiteral("draft"));
    AXAnyValue value;

    EXPECT_EQ(api().copyAttributeValue(field, QStringLiteral("AXNothing"), value), AXError::attributeUnsupported);
    EXPECT_TRUE(value.isNone());

    ax().refuseWrites(field, QStringLiteral("AXValue"));
    EXPECT_EQ(api().setAttributeValue(field, QStringLiteral("AXValue"), QStringLiteral("x")), AXError::cannotComplete);
    api().copyAttributeValue(field, QStringLiteral("AXValue"), value);
    EXPECT_EQ(value, AXAnyValue(QStringLiteral("draft")));
    EXPECT_EQ(api().setAttributeValue(field, QStringLiteral("AXRole"), QStringLiteral("AXButton")),
              AXError::attributeUnsupported);

    ax().removeElement(field);
    EXPECT_EQ(api().copyAttributeValue(field, QStringLiteral("AXValue"), value), AXError::invalidUIElement);
    AXAnyValue children;
    api().copyAttributeValue(window, QStringLiteral("AXChildren"), children);
    EXPECT_EQ(children.array()->size(), 1u);  // the close button is left

    sim->desktop().terminate(editor);
    EXPECT_EQ(api().copyAttributeValue(window, QStringLiteral("AXRole"), value), AXError::invalidUIElement);
}

TEST_F(SimWorldTest, ATimeOutIsSpentOnTheHostClockAndBoundedByTheHandle)
{
    const AXUIElement window = ax().addWindow(editor, {0, 25, 600, 400});
    ax().setResponseDelay(editor, SimAccessibility::never);
    AXAnyValue value;
    const Duration start = sim->clock().uptime();
    EXPECT_EQ(api().copyAttributeValue(window, QStringLiteral("AXRole"), value), AXError::cannotComplete);
    EXPECT_EQ(sim->clock().uptime() - start, SimAccessibility::defaultTimeout);

    AXUIElement bounded(window.processID(), window.node());
    bounded.setMessagingTimeout(0.25);
    EXPECT_EQ(api().copyAttributeValue(bounded, QStringLiteral("AXRole"), value), AXError::cannotComplete);
    EXPECT_EQ(sim->clock().uptime() - start, SimAccessibility::defaultTimeout + std::chrono::milliseconds(250));
    // Handles read from the application start with the default; copies share theirs.
    AXUIElement copy = bounded;
    EXPECT_EQ(copy.messagingTimeout(), 0.25);
    EXPECT_TRUE(ax().requests(editor).empty());

    ax().setResponseDelay(editor, Duration::zero());
    EXPECT_EQ(api().copyAttributeValue(bounded, QStringLiteral("AXRole"), value), AXError::success);
    EXPECT_EQ(value, AXAnyValue(QStringLiteral("AXWindow")));
}

TEST_F(SimWorldTest, TextFieldsAnswerRangeQueriesAndCloseButtonsClose)
{
    const AXUIElement window = ax().addWindow(editor, {0, 25, 600, 400});
    const AXUIElement field = ax().addTextField(window, {10, 60, 200, 24}, QStringLiteral("hello world"));
    AXAnyValue value;
    ASSERT_EQ(api().copyParameterizedAttributeValue(field, QStringLiteral("AXStringForRange"), AXValue::range({6, 5}), value),
              AXError::success);
    EXPECT_EQ(value, AXAnyValue(QStringLiteral("world")));
    ASSERT_EQ(api().copyParameterizedAttributeValue(field, QStringLiteral("AXBoundsForRange"), AXValue::range({11, 0}), value),
              AXError::success);
    Rect caret;
    ASSERT_TRUE(value.value()->get(caret));
    EXPECT_TRUE(Rect(10, 60, 200, 24).contains(caret.origin));
    EXPECT_EQ(caret.width(), 0);
    EXPECT_EQ(api().copyParameterizedAttributeValue(field, QStringLiteral("AXBoundsForRange"), AXValue::range({5, 20}), value),
              AXError::illegalArgument);

    // Controls move with their window.
    api().setAttributeValue(window, QStringLiteral("AXPosition"), AXValue::point({100, 125}));
    api().copyAttributeValue(field, QStringLiteral("AXPosition"), value);
    EXPECT_EQ(value, AXAnyValue(AXValue::point({110, 160})));

    AXAnyValue close;
    ASSERT_EQ(api().copyAttributeValue(window, QStringLiteral("AXCloseButton"), close), AXError::success);
    EXPECT_EQ(api().performAction(*close.element(), QStringLiteral("AXPress")), AXError::success);
    EXPECT_TRUE(sim->host().windowServer().onScreenWindows().empty());
    EXPECT_EQ(api().copyAttributeValue(window, QStringLiteral("AXRole"), value), AXError::invalidUIElement);
}

TEST_F(SimWorldTest, TheSystemWideElementAnswersForTheFrontApplication)
{
    const AXUIElement window = ax().addWindow(editor, {0, 25, 600, 400});
    const AXUIElement field = ax().addTextField(window, {10, 60, 200, 24}, QString());
    ax().focus(field);
    AXAnyValue value;
    EXPECT_EQ(api().copyAttributeValue(api().systemWide(), QStringLiteral("AXFocusedUIElement"), value), AXError::noValue);
    sim->desktop().activate(editor);
    ASSERT_EQ(api().copyAttributeValue(api().systemWide(), QStringLiteral("AXFocusedUIElement"), value), AXError::success);
    EXPECT_EQ(*value.element(), field);
    api().copyAttributeValue(api().systemWide(), QStringLiteral("AXFocusedApplication"), value);
    EXPECT_EQ(*value.element(), api().application(editor));
}

// ---- displays of this machine

TEST(QtDisplays, PutsThePrimaryFirstAndFlipsIntoWindowSystemCoordinates)
{
    std::vector<QtDisplays::ScreenInfo> screens{
        {QStringLiteral("HDMI-1"), QRect(-1920, 100, 1920, 1080), QRect(-1920, 100, 1920, 1040), 1, false, true},
        {QStringLiteral("eDP-1"), QRect(0, 0, 1440, 900), QRect(0, 27, 1440, 873), 2, true, false},
    };
    QtDisplays displays([&] { return screens; });
    const auto list = displays.displays();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, QStringLiteral("eDP-1"));
    EXPECT_EQ(list[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(list[0].visibleFrame, Rect(0, 0, 1440, 873));
    EXPECT_EQ(list[0].backingScale, 2);
    EXPECT_EQ(list[1].frame, Rect(-1920, -280, 1920, 1080));
    EXPECT_EQ(list[1].visibleFrame, Rect(-1920, -240, 1920, 1040));
    EXPECT_NE(list[0].number, list[1].number);
    EXPECT_EQ(displays.mainDisplay(), list[1]);
    EXPECT_EQ(displays.qtOrigin(), Point({0, 0}));

    // A primary screen that Qt places away from its origin.
    int changes = 0;
    const auto counting = displays.addObserver([&] { ++changes; });
    screens = {{QStringLiteral("DP-2"), QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), 1, true, false}};
    displays.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(displays.displays().front().frame, Rect(0, 0, 2560, 1440));
    EXPECT_EQ(displays.displays().front().visibleFrame, Rect(0, 40, 2560, 1400));
    EXPECT_EQ(displays.qtOrigin(), Point({1920, 0}));
    EXPECT_EQ(displays.mainDisplay(), std::nullopt);
    displays.refresh();
    EXPECT_EQ(changes, 1);
}

TEST(QtDisplays, ReadsQtsScreens)
{
    QtDisplays displays;
    const auto list = displays.displays();
    ASSERT_EQ(list.size(), std::size_t(QGuiApplication::screens().size()));
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(list.front().frame, Rect(0, 0, primary.width(), primary.height()));
}

// ---- the program's own windows under the simulated mouse

TEST_F(SimWorldTest, AReleaseWhereTheProgramHasNoWindowLeftStillEndsThePress)
{
    sim->deliverToOwnWindows(true);
    auto deliver = [this] {
        ASSERT_TRUE(sim->events().settle());
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    auto post = [](EventType type, Point at, std::int64_t button) {
        EventSystem& events = EventSystem::current();
        std::optional<Event> event = events.createMouseEvent(nullptr, type, at, button);
        ASSERT_TRUE(event);
        events.post(EventTapLocation::hid, *event);
    };
    // A right press on a window that goes away (a menu's item closed it) before the release comes.
    QWidget gone;
    gone.setGeometry(100, 100, 200, 100);
    gone.show();
    post(EventType::rightMouseDown, {200, 150}, 1);
    deliver();
    gone.hide();
    post(EventType::rightMouseUp, {200, 150}, 1);
    deliver();

    // The next left click on another window reaches its button, with only the left button held.
    QPushButton button(QStringLiteral("OK"));
    button.setGeometry(400, 100, 200, 100);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    button.show();
    post(EventType::leftMouseDown, {500, 150}, 0);
    deliver();
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::LeftButton);
    post(EventType::leftMouseUp, {500, 150}, 0);
    deliver();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
}
