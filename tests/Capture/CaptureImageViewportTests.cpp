#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureImageViewport.h"
#include "Capture/ScrollCapturePreview.h"
#include "Platform/Sim/SimHost.h"
#include "support/ScrollDocument.h"
#include "support/TestPaths.h"
#include "Shared/UI/Symbol.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include <QSize>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QImage viewportImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 210, 220));
    return image;
}

// A viewport over a flat picture of `image`, shown at `area` (its content area: no frame, and no
// scroll bar while the document fits).
struct ShownViewport {
    ShownViewport(const QImage& image, QSize area, double position)
        : photo{image, Size(image.width(), image.height())}, flat(new FlatImageView(photo)), viewport(photo, flat, position)
    {
        viewport.resize(area);
        viewport.show();
        QApplication::processEvents();
    }
    CaptureImage photo;
    FlatImageView* flat;
    CaptureImageViewport viewport;
};

}  // namespace

class CaptureImageViewportTest : public ::testing::Test {
protected:
    SimHost::Scope sim;
};

TEST_F(CaptureImageViewportTest, FitsCentresAndOpensAtThePosition)
{
    struct Case {
        const char* name;
        QSize image;
        QSize area;
        double position;
        QRect shown;
        int documentHeight;
        int scrolled;
    };
    const Case cases[] = {
        // Shorter than the area: the document is the area, the image 12 from the top, no scrolling.
        {"short image", {100, 50}, {300, 400}, 1, {100, 12, 100, 50}, 400, 0},
        // Fitted to the width less 12 on each side.
        {"wide image in a narrow area", {1000, 200}, {600, 400}, 0, {12, 12, 576, 115}, 400, 0},
        // Never wider than its pixels: centred.
        {"wide area", {1000, 200}, {2000, 400}, 0, {500, 12, 1000, 200}, 400, 0},
        // Halfway down a 3000-high document in a 600-high area.
        {"tall image", {100, 2976}, {400, 600}, 0.5, {150, 12, 100, 2976}, 3000, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownViewport shown(viewportImage(c.image.width(), c.image.height()), c.area, c.position);
        // The bar floats over the content: the content area is the whole view.
        const int W = c.area.width();
        ASSERT_EQ(shown.viewport.viewport()->size(), c.area);
        EXPECT_EQ(shown.viewport.overlayBar()->isVisible(), c.documentHeight > c.area.height());
        const QRect expected = c.shown;
        EXPECT_EQ(shown.flat->geometry(), expected);
        EXPECT_EQ(shown.viewport.container()->height(), c.documentHeight);
        EXPECT_EQ(shown.viewport.container()->width(), W);
        EXPECT_EQ(shown.viewport.verticalScrollBar()->value(), c.scrolled);
        EXPECT_FALSE(shown.viewport.initialPosition());
        EXPECT_NEAR(shown.flat->displayScale(), double(expected.width()) / c.image.width(), 1e-9);
    }
}

TEST_F(CaptureImageViewportTest, AnUnusableAreaChangesNothingAndKeepsThePositionForLater)
{
    for (const QSize area : {QSize(24, 600), QSize(400, 0)}) {
        SCOPED_TRACE(area.width());
        ShownViewport shown(viewportImage(100, 2976), area, 0.5);
        EXPECT_EQ(shown.flat->geometry(), QRect(0, 0, 100, 2976));
        EXPECT_EQ(shown.viewport.initialPosition(), 0.5);
        shown.viewport.resize(400, 600);
        QApplication::processEvents();
        EXPECT_EQ(shown.viewport.verticalScrollBar()->value(), 1200);
        EXPECT_FALSE(shown.viewport.initialPosition());
    }
}

TEST_F(CaptureImageViewportTest, ThePositionIsAppliedOnceAndReadsBack)
{
    ShownViewport shown(viewportImage(100, 2976), {400, 600}, 0.5);
    QScrollBar* bar = shown.viewport.verticalScrollBar();
    ASSERT_EQ(bar->value(), 1200);
    EXPECT_DOUBLE_EQ(relativeScrollPosition(shown.viewport), 0.5);
    // A later layout never scrolls.
    bar->setValue(600);
    shown.viewport.resize(420, 600);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 600);
    EXPECT_DOUBLE_EQ(relativeScrollPosition(shown.viewport), 600.0 / 2400);
    bar->setValue(bar->maximum());
    EXPECT_DOUBLE_EQ(relativeScrollPosition(shown.viewport), 1.0);
    // No overflow: 0.
    ShownViewport small(viewportImage(100, 50), {300, 400}, 1);
    EXPECT_EQ(relativeScrollPosition(small.viewport), 0);
}

// A paint draws exactly the pixels under the dirty rectangle, and only those rows.
TEST_F(CaptureImageViewportTest, TheFlatViewDrawsOnlyTheDirtyBand)
{
    scroll_fixtures::DocumentShape shape;
    shape.width = 1200;
    shape.height = 20000;
    shape.seed = 7;
    const QImage page = scroll_fixtures::document(shape);
    FlatImageView view(CaptureImage{page, Size(1200, 20000)});
    for (const QRect band : {QRect(0, 7000, 1200, 300), QRect(100, 19900, 400, 100), QRect(0, 0, 1200, 1)}) {
        SCOPED_TRACE(band.y());
        const long long before = view.drawnRows();
        const QImage drawn = view.grab(band).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(drawn, page.copy(band).convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(view.drawnRows() - before, band.height());
    }

    // In a viewport a repaint covers the rows in view, not the whole page.
    CaptureImage photo{page, Size(1200, 20000)};
    auto* flat = new FlatImageView(photo);
    CaptureImageViewport viewport(photo, flat, 0.5);
    viewport.resize(800, 600);
    viewport.show();
    QApplication::processEvents();
    const long long before = flat->drawnRows();
    viewport.grab();
    const long long rows = flat->drawnRows() - before;
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, std::ceil(600 / flat->displayScale()) + 2);
}

// ---- Preview footer and action button

class ScrollCapturePreviewTest : public ::testing::Test {
protected:
    ScrollCapturePreviewTest() { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }
    SimHost::Scope sim;
};

TEST_F(ScrollCapturePreviewTest, TheFooterFallsBackToTwoAndThreeLevelsKeepingTheOrder)
{
    ScrollCapturePreview preview(viewportImage(1200, 8000), std::nullopt, 0, nullptr, {});
    EXPECT_EQ(preview.dimensions()->text(), QStringLiteral("1200 × 8000 px"));
    EXPECT_EQ(preview.notice(), nullptr);
    const auto& buttons = preview.actionButtons();
    const QStringList titles{buttons[0]->text(), buttons[1]->text(), buttons[2]->text(), buttons[3]->text()};
    EXPECT_EQ(titles, (QStringList{QStringLiteral("标注"), QStringLiteral("贴到屏幕"), QStringLiteral("保存 PNG…"),
                                   QStringLiteral("复制图片")}));
    EXPECT_TRUE(buttons[3]->isPrimary());

    preview.resize(1000, 600);
    preview.show();
    QApplication::processEvents();
    ASSERT_EQ(preview.arrangement(), ScrollCapturePreview::Arrangement::row);
    // One row: the size and all four buttons side by side, the strip at the right.
    for (auto* b : buttons) EXPECT_EQ(b->geometry().center().y(), buttons[0]->geometry().center().y());
    EXPECT_NEAR(preview.dimensions()->geometry().center().y(), buttons[0]->geometry().center().y(), 1);
    EXPECT_EQ(buttons[3]->geometry().right(), 1000 - 12 - 1);
    const int strip = buttons[3]->geometry().right() - buttons[0]->geometry().left() + 1;

    // Just too narrow for the size beside the strip: the size above it.
    preview.resize(strip + 24 + 2, 600);
    QApplication::processEvents();
    ASSERT_EQ(preview.arrangement(), ScrollCapturePreview::Arrangement::twoLevels);
    for (auto* b : buttons) EXPECT_EQ(b->geometry().y(), buttons[0]->geometry().y());
    EXPECT_LT(preview.dimensions()->geometry().bottom(), buttons[0]->geometry().top());
    EXPECT_EQ(buttons[0]->x(), 12);

    // Too narrow for the strip: the edit group above the export group.
    preview.resize(strip - 40, 600);
    QApplication::processEvents();
    ASSERT_EQ(preview.arrangement(), ScrollCapturePreview::Arrangement::threeLevels);
    EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
    EXPECT_EQ(buttons[2]->y(), buttons[3]->y());
    EXPECT_LT(preview.dimensions()->geometry().bottom(), buttons[0]->geometry().top());
    EXPECT_LT(buttons[0]->geometry().bottom(), buttons[2]->geometry().top());
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[2]->x(), buttons[3]->x());
    // The footer sits at the bottom, below the image area.
    EXPECT_EQ(preview.imageArea()->geometry().top(), 0);
    EXPECT_LE(preview.imageArea()->geometry().bottom(), preview.dimensions()->geometry().top());
    EXPECT_LE(buttons[3]->geometry().bottom(), 600 - 12);
}

TEST_F(ScrollCapturePreviewTest, TheNoticeIsShownVerbatimAsPlainText)
{
    const QString notice = QStringLiteral("<b>预览中只包含已成功拼接的部分。</b>");
    ScrollCapturePreview preview(viewportImage(300, 2000), notice, 0, nullptr, {});
    ASSERT_NE(preview.notice(), nullptr);
    EXPECT_EQ(preview.notice()->text(), notice);
    EXPECT_EQ(preview.notice()->textFormat(), Qt::PlainText);
    EXPECT_GT(preview.footerHeight(660),
              ScrollCapturePreview(viewportImage(300, 2000), std::nullopt, 0, nullptr, {}).footerHeight(660));
}

TEST_F(ScrollCapturePreviewTest, ActionButtonsFadeWhileDisabledAndRunTheirActionOnce)
{
    QWidget container;
    int runs = 0;
    auto* button = new CaptureActionButton(
        QStringLiteral("完成"), QStringLiteral("checkmark"), true, [&] { ++runs; }, &container);
    container.show();
    QApplication::processEvents();
    EXPECT_GE(button->sizeHint().height(), 30);
    EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(button->drawnOpacity(), 1.0);
    button->click();
    EXPECT_EQ(runs, 1);
    container.setEnabled(false);
    EXPECT_EQ(button->drawnOpacity(), 0.45);
    button->click();
    EXPECT_EQ(runs, 1);
}
