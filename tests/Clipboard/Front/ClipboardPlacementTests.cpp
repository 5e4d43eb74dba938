#include "ControllerTestSupport.h"

#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowServer.h"

#include <QCoreApplication>

class ClipboardPlacementTest : public ControllerTest {
protected:
    ClipboardPlacementTest() { makeController(); }
};

TEST_F(ClipboardPlacementTest, ThePanelOpensBesideTheCaretOrElseAtThePointer)
{
    const auto primary = SimDisplays::make(1, {0, 0, 1440, 900}, true);
    const auto left = SimDisplays::make(2, {-1920, 0, 1920, 1080});
    const auto below = SimDisplays::make(3, {0, -1080, 1920, 1080});
    const auto shallow = SimDisplays::make(1, {0, 0, 1440, 400}, true);
    struct Case {
        const char* name;
        std::vector<Displays::Display> displays;
        std::optional<Rect> field;  // accessibility coordinates; none: no application has a field
        QString value;
        std::optional<TextRange> selection;
        Point pointer;
        Rect frame;
        bool opensAbove;
    };
    const QString hello = QStringLiteral("hello");
    const Case cases[] = {
        {"caret low, more room above: 12 pt over the caret",
         {primary},
         Rect(100, 700, 200, 24),
         hello,
         {},
         {700, 450},
         {144, 210, 400, 460},
         true},
        {"equal room above and below opens below",
         {primary},
         Rect(100, 450, 200, 25),
         hello,
         {},
         {700, 450},
         {144, 8, 400, 407},
         false},
        {"a selection: at its end",
         {primary},
         Rect(100, 700, 200, 24),
         QStringLiteral("hello world"),
         TextRange{0, 5},
         {700, 450},
         {144, 210, 400, 460},
         true},
        {"a caret taller than a quarter of the screen: the pointer, 4 pt below",
         {primary},
         Rect(100, 100, 300, 300),
         hello,
         {},
         {700, 450},
         {700, 8, 400, 438},
         false},
        {"a caret off every display: the pointer",
         {primary},
         Rect(3000, 400, 200, 24),
         hello,
         {},
         {700, 450},
         {700, 8, 400, 438},
         false},
        {"no room: 240 high, pushed inside",
         {shallow},
         Rect(100, 180, 200, 24),
         hello,
         {},
         {700, 200},
         {144, 8, 400, 240},
         false},
        {"near the right edge: shifted to end 8 pt inside",
         {primary},
         Rect(1300, 400, 130, 24),
         hello,
         {},
         {700, 450},
         {1032, 8, 400, 458},
         false},
        {"a display left of the primary one",
         {primary, left},
         Rect(-1800, 500, 200, 24),
         hello,
         {},
         {700, 450},
         {-1756, 410, 400, 460},
         true},
        {"a display below the primary one",
         {primary, below},
         Rect(200, 1500, 200, 24),
         hello,
         {},
         {700, 450},
         {244, -590, 400, 460},
         true},
        {"no field: the pointer", {primary}, std::nullopt, hello, {}, {300, 800}, {300, 336, 400, 460}, false},
        {"no display at all: inside (8, 8, 1424, 884)",
         {},
         Rect(100, 700, 200, 24),
         hello,
         {},
         {1300, 450},
         {1032, 8, 400, 438},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDisplays(c.displays);
        std::optional<ClipboardPasteTarget> target;
        if (c.field) {
            const AXUIElement field = frontField(*c.field, c.value);
            if (c.selection)
                sim->simAccessibility().setAttribute(field, QStringLiteral("AXSelectedTextRange"), AXValue::range(*c.selection));
            target.emplace(appPID);
        }
        const ClipboardPanelPlacement placed = controller->placement(c.pointer, std::nullopt, target);
        EXPECT_EQ(placed.frame, c.frame) << placed.frame.minX() << "," << placed.frame.minY() << " " << placed.frame.width()
                                         << "x" << placed.frame.height();
        EXPECT_EQ(placed.opensAbove, c.opensAbove);
        if (c.field) sim->desktop().terminate(appPID);
    }
}

TEST_F(ClipboardPlacementTest, AHostedOpeningSitsBesideTheAnchor)
{
    frontField(Rect(100, 700, 200, 24));
    const ClipboardPanelPlacement placed = controller->placement({700, 450}, Rect(200, 300, 600, 50), std::nullopt);
    EXPECT_EQ(placed.frame, Rect(200, 354, 400, 460));
    EXPECT_TRUE(placed.opensAbove);
}

TEST_F(ClipboardPlacementTest, ShowingPlacesThePanelAtTheCaretAsTheProgramsWindowAtLevel101)
{
    frontField(Rect(100, 700, 200, 24));
    EXPECT_FALSE(panelActive());
    sim->events().press(58);  // Option held while the panel opens: quick-paste numbers
    showAtPointer();
    sim->events().release(58);
    ASSERT_TRUE(controller->panel().isVisible());
    EXPECT_TRUE(controller->model().showsQuickPasteNumbers());
    EXPECT_EQ(panelFrame(), Rect(144, 210, 400, 460));
    EXPECT_TRUE(controller->model().opensAbove());
    EXPECT_TRUE(panelActive());
    ASSERT_TRUE(controller->pasteTarget());
    EXPECT_EQ(controller->pasteTarget()->pid, appPID);
    EXPECT_TRUE(controller->pasteTarget()->input);

    const auto number = sim->simWindows().windowNumber(*controller->panel().windowHandle());
    ASSERT_TRUE(number);
    bool listed = false;
    for (const WindowServer::WindowInfo& window : sim->simWindows().onScreenWindows()) {
        if (window.number != std::uint32_t(*number)) continue;
        listed = true;
        EXPECT_EQ(window.layer, 101);
        EXPECT_EQ(window.ownerPID, int(QCoreApplication::applicationPid()));
    }
    EXPECT_TRUE(listed);

    controller->hide();
    EXPECT_FALSE(panelActive());
    EXPECT_FALSE(controller->panel().isVisible());
}

TEST_F(ClipboardPlacementTest, AnApplicationThatNeverAnswersCostsOnlyTheTimeOuts)
{
    frontField(Rect(100, 700, 200, 24));
    sim->simAccessibility().setResponseDelay(appPID, SimAccessibility::never);
    movePointer({300, 800});
    const Duration before = sim->clock().uptime();
    showAtPointer();
    const double spent = toSeconds(sim->clock().uptime() - before);
    // The target's two reads at 0.15 s, the focused-element read and the caret read at 0.08 s.
    EXPECT_LE(spent, 0.15 * 2 + 0.1 + 0.08 * 2 + 1e-6);
    EXPECT_GT(spent, 0);
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(panelFrame(), Rect(300, 336, 400, 460));
}
