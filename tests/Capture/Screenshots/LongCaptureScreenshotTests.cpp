// The long capture's result as a reviewer sees it, written to build/screenshots/capture/long-*.png
// (offscreen): the preview of a tall page with its notice, the footer's narrow arrangements, and
// the long-image editor with an arrow drawn, editing and applying.
#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureImageViewport.h"
#include "Capture/CaptureToolbar.h"
#include "Capture/LongCaptureEditor.h"
#include "Capture/ScrollCaptureControls.h"
#include "Capture/ScrollCapturePreview.h"
#include "Capture/ScrollCaptureStatus.h"
#include "Capture/ScrollingCapture.h"
#include "Platform/PasteboardItem.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"
#include "support/ScrollDocument.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>

#include <QSize>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Whether the image has more than one colour in a band of rows (something was drawn there).
bool longShotHasContent(const QImage& image, int top, int bottom)
{
    const QRgb first = image.pixel(0, top);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return true;
    return false;
}

}  // namespace

class LongCaptureShots : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1440, 900), true)});
        QDir().mkpath(folder);
        scroll_fixtures::DocumentShape shape;
        shape.width = 720;
        shape.height = 6000;
        shape.seed = 3;
        page = scroll_fixtures::document(shape);
    }
    void save(const QImage& image, const QString& name)
    {
        ASSERT_TRUE(image.save(folder + QStringLiteral("/long-") + name + QStringLiteral(".png")));
    }

    SimHost::Scope host;
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    QImage page;
};

TEST_F(LongCaptureShots, ThePreviewWithItsNoticeAndTheEditor)
{
    ScrollCaptureRegion region;
    region.display = 1;
    region.screen = Rect(0, 0, 1440, 900);
    region.area = Rect(200, 200, 360, 300);
    region.source = Rect(200, 400, 360, 300);
    region.width = 720;
    region.height = 600;
    ScrollingCapture capture(region, CaptureClipboard(std::make_shared<MemoryPasteboard>(QStringLiteral("shots"))), [] {});
    capture.present(page, *CaptureImage::pngData(page), QStringLiteral("预览中只包含已成功拼接的部分。"));
    QApplication::processEvents();
    ASSERT_TRUE(capture.preview);
    const QImage preview = capture.preview->grab().toImage();
    save(preview, QStringLiteral("preview"));
    EXPECT_EQ(preview.size(), QSize(660, 680) * preview.devicePixelRatio());
    ScrollCapturePreview* view = capture.previewView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->arrangement(), ScrollCapturePreview::Arrangement::row);
    for (CaptureActionButton* button : view->actionButtons()) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_LE(button->geometry().right(), view->width() - 12);
    }
    EXPECT_TRUE(longShotHasContent(preview.convertToFormat(QImage::Format_RGB32), view->notice()->y(),
                                   view->notice()->geometry().bottom()));

    // The editor with its toolbar and an arrow drawn, then applying.
    capture.edit();
    LongCaptureEditor* editor = capture.editor();
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    CaptureCanvas* canvas = editor->canvas();
    canvas->perform(CaptureToolbar::Action::tool(CaptureMark::Kind::arrow));
    const double top = canvas->photo.size.height;
    canvas->mouseDown({60, top - 60}, Qt::NoModifier, 1);
    canvas->mouseDragged({200, top - 160}, Qt::NoModifier);
    canvas->mouseUp({240, top - 180}, Qt::NoModifier);
    ASSERT_EQ(canvas->annotations.marks.size(), 1u);
    QApplication::processEvents();
    const QImage editing = capture.preview->grab().toImage();
    save(editing, QStringLiteral("editor"));
    EXPECT_TRUE(editor->toolbar()->isVisible());
    EXPECT_LT(editor->toolbar()->geometry().bottom(), editor->scroller()->y());
    EXPECT_EQ(editor->footer()->geometry().bottom(), editor->height() - 1);
    editor->setRendering(true);
    QApplication::processEvents();
    save(capture.preview->grab().toImage(), QStringLiteral("editor-applying"));
    EXPECT_GE(editor->doneButton()->width(), editor->doneButton()->sizeHint().width());
    capture.close();
}

TEST_F(LongCaptureShots, TheNarrowFooterArrangements)
{
    struct Shot {
        int width;
        ScrollCapturePreview::Arrangement arrangement;
        const char* name;
    };
    for (const Shot shot : {Shot{430, ScrollCapturePreview::Arrangement::twoLevels, "footer-two-levels"},
                            Shot{300, ScrollCapturePreview::Arrangement::threeLevels, "footer-three-levels"}}) {
        SCOPED_TRACE(shot.name);
        ScrollCapturePreview view(page, std::nullopt, 0.3, nullptr, {});
        view.resize(shot.width, 420);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(view.arrangement(), shot.arrangement);
        for (CaptureActionButton* button : view.actionButtons())
            EXPECT_LE(button->geometry().right(), view.width() - 12) << button->text().toStdString();
        save(view.grab().toImage(), QString::fromLatin1(shot.name));
    }
}

// The control panel preparing, capturing, asking to scroll back, and narrow, on a grey desktop.
TEST_F(LongCaptureShots, TheControlPanelInItsStates)
{
    ScrollCaptureStatus status(600);
    ScrollCaptureControls controls(
        &status, [] {}, [] {});
    const auto shoot = [&](int width, const QString& name) {
        controls.resize(width, controls.heightForWidth(width));
        controls.show();
        QApplication::processEvents();
        const QPixmap panel = controls.grab();
        QImage shot(panel.size() + QSize(40, 40) * panel.devicePixelRatio(), QImage::Format_ARGB32);
        shot.setDevicePixelRatio(panel.devicePixelRatio());
        shot.fill(QColor(96, 104, 112));
        QPainter painter(&shot);
        painter.drawPixmap(20, 20, panel);
        painter.end();
        save(shot, QStringLiteral("controls-") + name);
        EXPECT_GE(controls.heading()->width(), controls.heading()->sizeHint().width());
        EXPECT_LE(controls.finishButton()->geometry().right(), controls.width() - 12);
    };
    shoot(460, QStringLiteral("preparing"));
    status.setCanFinish(true);
    status.setHeight(2480);
    status.setMessage(QStringLiteral("在蓝框内向下滚动，结束后点“完成”。"));
    shoot(460, QStringLiteral("capturing"));
    status.setNeedsBacktrack(true);
    status.setMessage(QStringLiteral("未找到重叠内容，请往回滚一些，再慢慢向下。"));
    shoot(460, QStringLiteral("scroll-back"));
    EXPECT_TRUE(controls.warning()->isVisible());
    shoot(230, QStringLiteral("narrow"));
    EXPECT_FALSE(controls.fitsOneRow(230));
}
