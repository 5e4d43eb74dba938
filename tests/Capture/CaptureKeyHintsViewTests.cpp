#include "Capture/CaptureKeyHintsView.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <QSize>
#include <gtest/gtest.h>

namespace {

using Row = CaptureKeyHintsView::Row;

// The canvas under the card: counts the presses that reach it.
class KeyHintsCanvas : public QWidget {
public:
    int presses = 0;
    QPoint last;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        last = e->position().toPoint();
    }
};

std::vector<QWidget*> capsOf(const CaptureKeyHintsView& view)
{
    std::vector<QWidget*> caps;
    for (QWidget* w : view.contentStack()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->height() == 18) caps.push_back(w);
    return caps;
}

}  // namespace

TEST(CaptureKeyHintsViewTest, RebuildsOnlyOnChangeAndMeasures)
{
    SimHost::Scope sim;
    CaptureKeyHintsView view;
    // No rows: the footer alone, 140 + 22 wide and 46 high.
    EXPECT_EQ(view.size(), QSize(162, 46));
    EXPECT_EQ(view.footerButton()->text(), QStringLiteral("不再显示（? 随时呼出）"));
    const int built = view.rebuildCount();
    view.update({}, false);
    EXPECT_EQ(view.rebuildCount(), built);

    const std::vector<Row> rows{
        {{","}, QStringLiteral("x")}, {{",", "."}, QStringLiteral("翻看截图历史")}, {{"F"}, QStringLiteral("预设尺寸 / 比例")}};
    view.update(rows, false);
    view.update(rows, false);
    EXPECT_EQ(view.rebuildCount(), built + 1);
    EXPECT_EQ(view.currentRows(), rows);
    const auto caps = capsOf(view);
    ASSERT_EQ(caps.size(), 4u);
    // The "," "." row: caps 4 points apart; a one-letter cap is 20 wide; rows 25 apart.
    EXPECT_EQ(caps[2]->x() - caps[1]->geometry().right() - 1, 4);
    EXPECT_EQ(caps[1]->y(), 26);
    EXPECT_EQ(caps[3]->width(), 20);
    EXPECT_EQ(caps[3]->y(), 51);
    EXPECT_EQ(view.contentStack()->geometry().topLeft(), QPoint(11, 9));
    EXPECT_EQ(view.height(), 25 * 3 - 5 + 46);
    EXPECT_EQ(view.divider()->geometry(), QRect(11, 70 + 16, view.width() - 22, 1));
    EXPECT_EQ(view.footerButton()->geometry(), QRect(11, 70 + 21, view.width() - 22, 18));
    for (QLabel* label : view.contentStack()->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The flag alone rebuilds, with the other footer text.
    view.update(rows, true);
    EXPECT_EQ(view.rebuildCount(), built + 2);
    EXPECT_EQ(view.footerButton()->text(), QStringLiteral("一直显示（?）"));
}

TEST(CaptureKeyHintsViewTest, FadesNearThePointerAndUnderTheLoupe)
{
    SimHost::Scope sim;
    QWidget canvas;
    canvas.resize(800, 600);
    CaptureKeyHintsView view(&canvas);
    view.update({{{"Esc"}, QStringLiteral("退出截图")}}, false);
    view.move(16, 600 - 16 - view.height());
    canvas.show();
    const QRectF card = view.geometry();
    const QPointF footer = QRectF(view.footerButton()->geometry()).translated(view.pos()).center();
    struct Case {
        const char* name;
        std::optional<QPointF> pointer;
        std::optional<QRectF> loupe;
        double alpha;
    };
    for (const Case& c : {
             Case{"far", QPointF(600, 100), std::nullopt, 1},
             Case{"within 36 points", QPointF(card.right() + 30, card.top()), std::nullopt, 0.16},
             Case{"on the card", card.center(), std::nullopt, 0.16},
             Case{"on the footer button", footer, std::nullopt, 1},
             Case{"footer beats the loupe", footer, card, 1},
             Case{"loupe over the card", QPointF(600, 100), card.adjusted(50, -30, 50, -30), 0.16},
             Case{"no pointer, loupe away", std::nullopt, QRectF(500, 10, 100, 100), 1},
             Case{"no pointer, loupe over it", std::nullopt, card, 0.16},
         }) {
        view.updateOpacity(c.pointer, c.loupe);
        EXPECT_EQ(view.opacity(), c.alpha) << c.name;
    }
    // A hidden card is left alone.
    view.updateOpacity(card.center(), std::nullopt);
    view.hide();
    view.updateOpacity(QPointF(600, 100), std::nullopt);
    EXPECT_EQ(view.opacity(), 0.16);
}

TEST(CaptureKeyHintsViewTest, ClicksReachTheCanvasExceptOnTheFooter)
{
    SimHost::Scope sim;
    KeyHintsCanvas canvas;
    canvas.resize(800, 600);
    CaptureKeyHintsView view(&canvas);
    int toggles = 0;
    view.onTogglePermanentHide = [&] { ++toggles; };
    view.update({{{"1–9"}, QStringLiteral("标注工具")}, {{"Esc"}, QStringLiteral("重新选区")}}, false);
    view.move(16, 400);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    const QPoint onCap = view.pos() + view.contentStack()->pos() + QPoint(5, 5);
    const QPoint onLabel = view.pos() + view.contentStack()->pos() + QPoint(60, 30);
    const QPoint onEdge = view.pos() + QPoint(view.width() - 3, 3);
    for (const QPoint at : {onCap, onLabel, onEdge}) {
        const int before = canvas.presses;
        QTest::mouseClick(canvas.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(canvas.presses, before + 1) << at.x() << "," << at.y();
        EXPECT_EQ(canvas.last, at);
    }
    EXPECT_EQ(toggles, 0);
    const QPoint onFooter = view.pos() + view.footerButton()->geometry().center();
    QTest::mouseClick(canvas.windowHandle(), Qt::LeftButton, {}, onFooter);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(canvas.presses, 3);
}
