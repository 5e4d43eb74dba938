// The sideways-scrolling strip on a real window under the offscreen platform: its edges, paging,
// hover, arrows and the wheel, driven with Qt's test events and synthetic wheel events.

#include "FileSearch/Panel/FileSearchOverflowStrip.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <QSize>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the wheel events that reach a widget (after the application's filters).
class WheelRecorder : public QObject {
public:
    int wheels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) ++wheels;
        return false;
    }
};

}  // namespace

class OverflowStripTest : public ::testing::Test {
protected:
    OverflowStripTest()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        sim->simWorkspace().setReduceMotion(true);
    }

    // A strip `width` wide over `chips` chips of 100 × 24, 0 apart, shown in a window.
    void make(int width, int chips)
    {
        QCursor::setPos(-500, -500);  // the pointer away from the strip at first
        window = std::make_unique<QWidget>();
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (int i = 0; i < chips; ++i) {
            auto* chip = new QPushButton(QStringLiteral("chip %1").arg(i));
            chip->setFixedSize(100, 24);
            QObject::connect(chip, &QPushButton::clicked, chip, [this, i] { clicked = i; });
            row->addWidget(chip);
            chipWidgets.push_back(chip);
        }
        strip = new FileSearchOverflowStrip(content, window.get());
        strip->setGeometry(0, 0, width, 30);
        window->resize(width, 30);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    double offset() const { return strip->scroller().offset(); }
    void scrollTo(double x) { strip->scroller().scroll(x - offset()); }
    FileSearchOverflowStrip::Edges edges() const { return strip->scroller().edges.value(); }

    // A wheel event sent to the first visible chip; whether the chip saw it.
    bool wheelReachesChip(QPoint pixels, QPoint angle)
    {
        // A point in the middle of the viewport, on whatever chip shows there.
        const QPoint visible(int(offset()) + strip->scrollArea()->viewport()->width() / 2, 12);
        QWidget* target = strip->content()->childAt(visible);
        if (!target) target = strip->content();
        WheelRecorder recorder;
        target->installEventFilter(&recorder);
        const QPointF local = target->mapFrom(strip->content(), visible);
        QWheelEvent event(local, target->mapToGlobal(local), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(target, &event);
        target->removeEventFilter(&recorder);
        return recorder.wheels > 0;
    }

    SimHost::Scope sim;
    std::unique_ptr<QWidget> window;
    FileSearchOverflowStrip* strip = nullptr;
    std::vector<QPushButton*> chipWidgets;
    int clicked = -1;
};

TEST_F(OverflowStripTest, ContentThatFitsNeverScrollsFadesOrTakesTheWheel)
{
    make(300, 2);
    const auto range = strip->scroller().scrollRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->lower, range->upper);
    EXPECT_EQ(edges(), FileSearchOverflowStrip::Edges{});
    strip->scroller().hovering = true;
    settle();
    EXPECT_FALSE(strip->leftArrow()->isVisible());
    EXPECT_FALSE(strip->rightArrow()->isVisible());
    EXPECT_FALSE(strip->fadesLeading() || strip->fadesTrailing());
    EXPECT_TRUE(wheelReachesChip({}, {0, -120}));
    EXPECT_EQ(offset(), 0);
}

TEST_F(OverflowStripTest, EdgesFollowTheOffsetWithHalfAPointOfTolerance)
{
    make(200, 6);  // 600 of content: the range is 0…400
    ASSERT_EQ(strip->scroller().scrollRange()->upper, 400);
    struct Case {
        double x;
        FileSearchOverflowStrip::Edges expected;
    };
    for (const Case& c : {Case{0, {false, true}}, Case{1, {true, true}}, Case{200, {true, true}}, Case{399, {true, true}},
                          Case{400, {true, false}}, Case{1000, {true, false}}, Case{-50, {false, true}}}) {
        scrollTo(c.x);
        settle();
        EXPECT_EQ(edges(), c.expected) << c.x;
        EXPECT_EQ(strip->fadesLeading(), c.expected.leading) << c.x;
        EXPECT_EQ(strip->fadesTrailing(), c.expected.trailing) << c.x;
        EXPECT_GE(offset(), 0);
        EXPECT_LE(offset(), 400);
    }
    // A wider viewport shrinks the range; the edges follow the resize.
    scrollTo(0);
    strip->resize(600, 30);
    settle();
    EXPECT_EQ(edges(), FileSearchOverflowStrip::Edges{});
}

TEST_F(OverflowStripTest, PagesByTheViewportLessFortyEightAtLeastTwentyFourAndStopsAtTheEnds)
{
    make(60, 6);  // viewport 60: pages of 24; range 0…540
    strip->scroller().page(false);
    EXPECT_EQ(offset(), 24);
    scrollTo(530);
    strip->scroller().page(false);
    EXPECT_EQ(offset(), 540);
    scrollTo(10);
    strip->scroller().page(true);
    EXPECT_EQ(offset(), 0);

    strip->resize(200, 30);  // pages of 152
    settle();
    scrollTo(0);
    strip->scroller().page(false);
    EXPECT_EQ(offset(), 152);
}

TEST_F(OverflowStripTest, HoveringWidensTheFadesAndShowsOnlyTheArrowsThatCanScroll)
{
    make(200, 6);
    EXPECT_EQ(strip->fadeWidth(), 20);
    strip->scroller().hovering = true;
    strip->finishAnimation();
    settle();
    EXPECT_EQ(strip->fadeWidth(), 32);
    EXPECT_FALSE(strip->leftArrow()->isVisible());
    ASSERT_TRUE(strip->rightArrow()->isVisible());
    EXPECT_TRUE(strip->rightArrow()->isEnabled());
    EXPECT_EQ(strip->rightArrow()->size(), QSize(23, 23));
    EXPECT_EQ(strip->rightArrow()->toolTip(), QStringLiteral("向右滚动"));
    EXPECT_EQ(strip->leftArrow()->accessibleName(), QStringLiteral("向左滚动"));

    // The right arrow pages; at the end only the left arrow is left.
    QTest::mouseClick(strip->rightArrow(), Qt::LeftButton);
    EXPECT_EQ(offset(), 152);
    scrollTo(400);
    settle();
    EXPECT_TRUE(strip->leftArrow()->isVisible());
    EXPECT_FALSE(strip->rightArrow()->isVisible());

    // Hover gone: no arrows, narrow fades.
    settle();
    strip->scroller().hovering = false;
    EXPECT_FALSE(strip->leftArrow()->isVisible() || strip->rightArrow()->isVisible());
    EXPECT_EQ(strip->fadeWidth(), 20);
}

TEST_F(OverflowStripTest, AClickWhereAHiddenArrowWouldBeReachesTheChipBeneath)
{
    make(200, 6);
    strip->scroller().hovering = true;
    settle();
    ASSERT_FALSE(strip->leftArrow()->isVisible());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(5, 15));
    EXPECT_EQ(clicked, 0);
}

TEST_F(OverflowStripTest, AnInactiveWindowHidesTheArrowsUntilItIsActiveAgainWithThePointerInside)
{
    make(200, 6);
    QCursor::setPos(window->mapToGlobal(QPoint(100, 15)));
    // Moves that no widget tracks reach the window: each keeps the strip hovered.
    QTest::mouseMove(window->windowHandle(), QPoint(100, 15));
    QTest::mouseMove(window->windowHandle(), QPoint(120, 16));
    settle();
    ASSERT_TRUE(strip->scroller().hovering.value());
    ASSERT_TRUE(strip->rightArrow()->isVisible());

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    settle();
    EXPECT_FALSE(strip->scroller().hovering.value());
    EXPECT_FALSE(strip->rightArrow()->isVisible());
    // A pointer event inside the strip of the inactive window does not bring them back.
    strip->scroller().handlePointer(chipWidgets[0], std::make_unique<QMouseEvent>(QEvent::MouseMove, QPointF(10, 10),
                                                                                  chipWidgets[0]->mapToGlobal(QPointF(10, 10)),
                                                                                  Qt::NoButton, Qt::NoButton, Qt::NoModifier)
                                                        .get());
    EXPECT_FALSE(strip->scroller().hovering.value());

    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    settle();
    EXPECT_TRUE(strip->scroller().hovering.value());
    EXPECT_TRUE(strip->rightArrow()->isVisible());
}

TEST_F(OverflowStripTest, AVerticalWheelScrollsSidewaysAndIsConsumed)
{
    make(200, 6);
    scrollTo(50);
    // One notch of a line wheel: 12 to the left.
    EXPECT_FALSE(wheelReachesChip({}, {0, 120}));
    EXPECT_EQ(offset(), 38);
    // A pixel delta of 1: 1 to the left; a negative one scrolls to the right.
    EXPECT_FALSE(wheelReachesChip({0, 1}, {0, 8}));
    EXPECT_EQ(offset(), 37);
    EXPECT_FALSE(wheelReachesChip({0, -10}, {0, -80}));
    EXPECT_EQ(offset(), 47);
    // Horizontal or empty wheels pass.
    EXPECT_TRUE(wheelReachesChip({}, {120, 0}));
    EXPECT_TRUE(wheelReachesChip({}, {120, 120}));
    EXPECT_TRUE(wheelReachesChip({}, {0, 0}));
    EXPECT_EQ(offset(), 47);
}
