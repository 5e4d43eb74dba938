#include "X11Fixture.h"

#include "NoOwnAccessibility.h"
#include "Platform/Accessibility.h"
#include "Platform/WindowServer.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace x11tests {

class X11Accessibility : public X11Fixture {
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_ax = makeX11Accessibility(m_desktop, m_own);
    }

    AXAnyValue read(const AXUIElement& e, const char* attribute, AXError expected = AXError::success)
    {
        AXAnyValue v;
        EXPECT_EQ(m_ax->copyAttributeValue(e, QString::fromLatin1(attribute), v), expected) << attribute;
        return v;
    }
    std::optional<Rect> frame(const AXUIElement& window)
    {
        Point p;
        Size s;
        const AXAnyValue position = read(window, "AXPosition"), size = read(window, "AXSize");
        if (!position.value() || !position.value()->get(p) || !size.value() || !size.value()->get(s)) return std::nullopt;
        return Rect(p, s);
    }
    AXError write(const AXUIElement& e, const char* attribute, AXAnyValue value)
    {
        AXUIElement timed = e;
        timed.setMessagingTimeout(2);
        return m_ax->setAttributeValue(timed, QString::fromLatin1(attribute), value);
    }

    NoOwnAccessibility m_own;
    std::unique_ptr<Accessibility> m_ax;
};

TEST_F(X11Accessibility, AnApplicationListsItsWindowsWithTheirFramesAndNothingInsideThem)
{
    const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x20+40+50"),
                                      QStringLiteral("-T"), QStringLiteral("Term A")});
    const auto window = windowOf(term);
    ASSERT_TRUE(window);
    s_server->xdotool({QStringLiteral("windowactivate"), QString::number(window)});
    ASSERT_TRUE(waitUntil([&] { return m_desktop->activeWindow() == window; }));

    const AXUIElement app = m_ax->application(term);
    const AXAnyValue windows = read(app, "AXWindows");
    ASSERT_TRUE(windows.array());
    ASSERT_EQ(windows.array()->size(), 1u);
    const AXUIElement element = *windows.array()->front().element();
    EXPECT_EQ(read(app, "AXFocusedWindow"), AXAnyValue(element));
    EXPECT_EQ(read(app, "AXFrontmost"), AXAnyValue(true));
    EXPECT_EQ(read(element, "AXRole"), AXAnyValue("AXWindow"));
    EXPECT_EQ(read(element, "AXSubrole"), AXAnyValue("AXStandardWindow"));
    EXPECT_EQ(read(element, "AXTitle"), AXAnyValue("Term A"));
    EXPECT_EQ(read(element, "AXMain"), AXAnyValue(true));
    EXPECT_EQ(read(element, "AXFocused"), AXAnyValue(true));
    EXPECT_EQ(read(element, "AXMinimized"), AXAnyValue(false));
    EXPECT_EQ(read(element, "AXFullScreen"), AXAnyValue(false));
    EXPECT_EQ(read(element, "AXParent"), AXAnyValue(app));
    EXPECT_EQ(frame(element), frameBoundsByXwininfo(*s_server, window));
    std::uint32_t number = 0;
    EXPECT_EQ(m_ax->windowNumber(element, number), AXError::success);
    EXPECT_EQ(number, window);
    for (const char* attribute : {"AXPosition", "AXSize", "AXMinimized", "AXMain"}) {
        bool settable = false;
        EXPECT_EQ(m_ax->isAttributeSettable(element, QString::fromLatin1(attribute), settable), AXError::success);
        EXPECT_TRUE(settable) << attribute;
    }

    // The hit test ends at the window: nothing inside it is known.
    const Rect f = *frame(element);
    AXUIElement hit;
    EXPECT_EQ(m_ax->elementAtPosition(m_ax->systemWide(), float(f.midX()), float(f.midY()), hit), AXError::success);
    EXPECT_EQ(hit, element);
    EXPECT_EQ(m_ax->elementAtPosition(m_ax->systemWide(), 1270, 1010, hit), AXError::noValue);

    // Elements inside windows answer as an application that exposes none.
    EXPECT_EQ(read(m_ax->systemWide(), "AXFocusedApplication"), AXAnyValue(app));
    read(m_ax->systemWide(), "AXFocusedUIElement", AXError::noValue);
    read(app, "AXFocusedUIElement", AXError::noValue);
    read(app, "AXEnhancedUserInterface", AXError::attributeUnsupported);
    read(element, "AXValue", AXError::attributeUnsupported);
    AXAnyValue text;
    EXPECT_EQ(m_ax->copyParameterizedAttributeValue(element, QStringLiteral("AXStringForRange"), AXValue::range({0, 1}), text),
              AXError::attributeUnsupported);
    EXPECT_EQ(write(element, "AXValue", QStringLiteral("x")), AXError::attributeUnsupported);

    // An element of another process's number, and one whose window has gone.
    read(AXUIElement(term + 100000, window), "AXRole", AXError::invalidUIElement);
    s_server->kill(term);
    ASSERT_TRUE(waitUntil([&] { return !m_desktop->client(window); }));
    read(element, "AXPosition", AXError::invalidUIElement);
    EXPECT_EQ(write(element, "AXPosition", AXValue::point({1, 1})), AXError::invalidUIElement);
}

TEST_F(X11Accessibility, WindowsAreMovedResizedMinimisedAndClosedThroughTheWindowManager)
{
    const int term = s_server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x20+40+50")});
    const int clock = s_server->spawn({QStringLiteral("xclock"), QStringLiteral("-geometry"), QStringLiteral("150x150+700+60")});
    const auto termWindow = windowOf(term), clockWindow = windowOf(clock);
    ASSERT_TRUE(termWindow && clockWindow);
    const AXUIElement termElement(term, termWindow), clockElement(clock, clockWindow);
    ASSERT_EQ(read(m_ax->application(term), "AXWindows"), AXAnyValue(AXAnyValue::Array{termElement}));

    // The frame (title bar and borders included) lands where it is asked, as xwininfo sees it.
    ASSERT_EQ(write(termElement, "AXPosition", AXValue::point({300, 200})), AXError::success);
    Rect placed = frameBoundsByXwininfo(*s_server, termWindow);
    EXPECT_EQ(placed.origin, (Point{300, 200}));
    EXPECT_EQ(frame(termElement), placed);
    // A terminal keeps whole character cells: the size is the nearest it allows, the place stays.
    ASSERT_EQ(write(termElement, "AXSize", AXValue::size({520, 410})), AXError::success);
    placed = frameBoundsByXwininfo(*s_server, termWindow);
    EXPECT_EQ(placed.origin, (Point{300, 200}));
    EXPECT_NEAR(placed.width(), 520, 20);
    EXPECT_NEAR(placed.height(), 410, 30);
    EXPECT_EQ(frame(termElement), placed);
    // A clock takes any size.
    ASSERT_EQ(write(clockElement, "AXSize", AXValue::size({321, 234})), AXError::success);
    ASSERT_EQ(write(clockElement, "AXPosition", AXValue::point({10, 600})), AXError::success);
    EXPECT_EQ(frameBoundsByXwininfo(*s_server, clockWindow), Rect(10, 600, 321, 234));
    EXPECT_EQ(frame(clockElement), Rect(10, 600, 321, 234));
    EXPECT_EQ(write(clockElement, "AXSize", AXValue::point({1, 1})), AXError::illegalArgument);
    EXPECT_GT(QFileInfo(grabScreen(QStringLiteral("moved-and-resized"))).size(), 0);

    // Raising brings the window to the front (the clock takes no focus); making a window main
    // makes it the active window, and its application is then in front.
    const auto server = makeX11WindowServer(m_desktop);
    ASSERT_EQ(m_ax->performAction(clockElement, QStringLiteral("AXRaise")), AXError::success);
    EXPECT_EQ(server->onScreenWindows().front().number, clockWindow);
    ASSERT_EQ(write(termElement, "AXMain", true), AXError::success);
    EXPECT_EQ(m_desktop->activeWindow(), termWindow);
    EXPECT_EQ(read(m_ax->application(term), "AXFrontmost"), AXAnyValue(true));

    // Minimised, it leaves the on-screen list; restored, it is back.
    const auto listed = [&](X11Connection::Window w) {
        const auto list = server->onScreenWindows();
        return std::any_of(list.begin(), list.end(), [&](const auto& info) { return info.number == w; });
    };
    ASSERT_EQ(write(termElement, "AXMinimized", true), AXError::success);
    EXPECT_EQ(read(termElement, "AXMinimized"), AXAnyValue(true));
    EXPECT_FALSE(listed(termWindow));
    ASSERT_EQ(write(termElement, "AXMinimized", false), AXError::success);
    EXPECT_EQ(read(termElement, "AXMinimized"), AXAnyValue(false));
    EXPECT_TRUE(listed(termWindow));

    // The close button's press ends the terminal.
    const AXAnyValue close = read(termElement, "AXCloseButton");
    ASSERT_TRUE(close.element());
    EXPECT_EQ(read(*close.element(), "AXSubrole"), AXAnyValue("AXCloseButton"));
    ASSERT_EQ(m_ax->performAction(*close.element(), QStringLiteral("AXPress")), AXError::success);
    EXPECT_TRUE(waitUntil([&] { return s_server->ended(term); }));
    EXPECT_TRUE(waitUntil([&] { return !listed(termWindow); }));
}

}  // namespace x11tests
