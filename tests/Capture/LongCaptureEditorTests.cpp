#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureImageViewport.h"
#include "Capture/CaptureToolbar.h"
#include "Capture/LongCaptureEditor.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <QSize>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Kind = CaptureMark::Kind;

// A photo `pixels` wide and three times as tall, one pixel per point.
CaptureImage editorPhoto(int pixels)
{
    QImage image(pixels, pixels * 3, QImage::Format_RGB32);
    image.fill(QColor(230, 232, 236));
    return CaptureImage{image, Size(pixels, pixels * 3)};
}

}  // namespace

class LongCaptureEditorTest : public ::testing::Test {
protected:
    LongCaptureEditorTest() { Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")); }

    LongCaptureEditor& open(int photoPixels, QSize size, double position = 0, CaptureAnnotations annotations = {})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        editor = new LongCaptureEditor(
            editorPhoto(photoPixels), std::move(annotations), Rect(0, 0, size.width(), size.height()), position,
            [this](const CaptureAnnotations& a) { done.push_back(a); }, [this] { ++backs; }, window.get());
        window->show();
        window->activateWindow();
        editor->setFocus();
        QApplication::processEvents();
        return *editor;
    }
    CaptureCanvas& canvas() { return *editor->canvas(); }
    // The widget point of a photo point, for the canvas.
    QPoint at(Point p) { return canvas().toWidget(p).toPoint(); }

    SimHost::Scope sim;
    std::unique_ptr<QWidget> window;
    LongCaptureEditor* editor = nullptr;
    std::vector<CaptureAnnotations> done;
    int backs = 0;
};

// A rectangle dragged over the shown canvas lands on the photo points under the pointer, whether
// the photo is shown smaller than its points or at one point per pixel.
TEST_F(LongCaptureEditorTest, ADraggedRectangleLandsUnderThePointerAtAnyScale)
{
    struct Case {
        int photo;
        double scale;
    };
    for (const Case c : {Case{1000, 0.576}, Case{500, 1.0}}) {
        SCOPED_TRACE(c.photo);
        open(c.photo, {600, 700});
        EXPECT_NEAR(canvas().displayScale(), c.scale, 1e-9);
        EXPECT_EQ(canvas().width(), int(std::lround(c.photo * c.scale)));
        canvas().tool = Kind::rectangle;
        // Widget pixels of the canvas, and the photo points a user sees under them.
        const QPoint from(40, 60), to(240, 200);
        const Point pFrom(from.x() / c.scale, c.photo * 3 - from.y() / c.scale);
        const Point pTo(to.x() / c.scale, c.photo * 3 - to.y() / c.scale);
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            const QPoint p = from + (to - from) * step / 4;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas().mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(&canvas(), &move);
        }
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, to);
        ASSERT_EQ(canvas().annotations.marks.size(), 1u);
        const CaptureMark& mark = canvas().annotations.marks[0];
        EXPECT_EQ(mark.kind, Kind::rectangle);
        const double pixel = 1.0;  // one photo pixel is one point here
        EXPECT_NEAR(mark.start.x, pFrom.x, pixel);
        EXPECT_NEAR(mark.start.y, pFrom.y, pixel);
        EXPECT_NEAR(mark.end.x, pTo.x, pixel);
        EXPECT_NEAR(mark.end.y, pTo.y, pixel);
        // Done hands the mark over.
        editor->doneButton()->click();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].marks, canvas().annotations.marks);
        done.clear();
    }
}

TEST_F(LongCaptureEditorTest, DoneWaitsForAPolygonAndCommitsTypedText)
{
    open(400, {600, 700});
    // Placing the points of a polygon mark: the button is disabled and confirm is ignored.
    canvas().tool = Kind::polygon;
    canvas().anchorPoints = std::vector<Point>{{100, 100}, {200, 120}};
    canvas().onPolygonMarkPlacementChanged(true);
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    editor->doneButton()->click();
    canvas().onCopy();
    editor->finish();
    EXPECT_TRUE(done.empty());
    canvas().anchorPoints.reset();
    canvas().tool.reset();
    canvas().onPolygonMarkPlacementChanged(false);
    EXPECT_TRUE(editor->doneButton()->isEnabled());

    // A text being typed is committed and handed over with Done.
    canvas().tool = Kind::text;
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at({100, 1000}));
    ASSERT_TRUE(canvas().textInput);
    QTest::keyClicks(canvas().textInput, QStringLiteral("note"));
    editor->doneButton()->click();
    ASSERT_EQ(done.size(), 1u);
    ASSERT_EQ(done[0].marks.size(), 1u);
    EXPECT_EQ(done[0].marks[0].kind, Kind::text);
    EXPECT_EQ(done[0].marks[0].text, QStringLiteral("note"));
    // The canvas's cancel goes back.
    canvas().onCancel();
    EXPECT_EQ(backs, 1);
}

TEST_F(LongCaptureEditorTest, WhileApplyingNothingIsTakenAndTheCanvasIsHidden)
{
    CaptureMark mark;
    mark.kind = Kind::rectangle;
    mark.start = {10, 10};
    mark.end = {60, 60};
    CaptureAnnotations start;
    start.marks = {mark};
    open(400, {600, 700}, 0, start);
    canvas().setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(canvas().hasFocus());

    editor->setRendering(true);
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    EXPECT_FALSE(editor->backButton()->isEnabled());
    EXPECT_EQ(editor->doneButton()->text(), QStringLiteral("正在应用标注…"));
    EXPECT_EQ(editor->doneButton()->drawnOpacity(), 0.45);
    EXPECT_TRUE(editor->footer()->spinner()->isVisible());
    EXPECT_FALSE(canvas().hasFocus());
    EXPECT_FALSE(canvas().isVisible());
    EXPECT_FALSE(editor->toolbar()->isVisible());
    canvas().onCopy();
    canvas().onCancel();
    editor->doneButton()->click();
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(backs, 0);

    editor->setRendering(false);
    EXPECT_TRUE(canvas().isVisible());
    EXPECT_TRUE(editor->toolbar()->isVisible());
    EXPECT_EQ(editor->doneButton()->text(), QStringLiteral("完成标注"));
    EXPECT_FALSE(editor->footer()->spinner()->isVisible());
    EXPECT_EQ(canvas().annotations.marks, start.marks);
    editor->doneButton()->click();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].marks, start.marks);
}

TEST_F(LongCaptureEditorTest, TheViewportFillsBetweenToolbarAndFooterAndFollowsTheToolbar)
{
    open(400, {600, 700}, 1);
    const int toolbarHeight = editor->toolbar()->height();
    const int footerHeight = editor->footer()->height();
    ASSERT_GT(toolbarHeight, 0);
    ASSERT_GT(footerHeight, 0);
    EXPECT_EQ(editor->toolbar()->y(), 8);
    EXPECT_EQ(editor->toolbar()->x(), int(std::floor((600 - editor->toolbar()->width()) * 0.5)));
    EXPECT_EQ(editor->footer()->geometry(), QRect(0, 700 - footerHeight, 600, footerHeight));
    EXPECT_EQ(editor->scroller()->geometry(), QRect(0, 8 + toolbarHeight + 8, 600, 700 - footerHeight - toolbarHeight - 16));
    // Opened at the bottom.
    QScrollBar* bar = editor->scroller()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_DOUBLE_EQ(editor->position(), 1.0);

    // Too low a window: the viewport keeps one point, just above the footer.
    window->resize(600, 100);
    editor->resize(600, 100);
    QApplication::processEvents();
    EXPECT_EQ(editor->scroller()->geometry(), QRect(0, 100 - footerHeight - 1, 600, 1));

    // The toolbar grows (its layout changed): the editor lays out again.
    editor->resize(600, 700);
    editor->toolbar()->resize(editor->toolbar()->width(), toolbarHeight + 30);
    QApplication::processEvents();
    EXPECT_EQ(editor->scroller()->geometry().top(), 8 + toolbarHeight + 30 + 8);
}
