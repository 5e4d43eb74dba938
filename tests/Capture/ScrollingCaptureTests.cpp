#include "Capture/CaptureActionButton.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureImageViewport.h"
#include "Capture/LongCaptureEditor.h"
#include "Capture/ScreenPins.h"
#include "Capture/ScrollCapturePreview.h"
#include "Capture/ScrollingCapture.h"
#include "Platform/Alerts.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/PasteboardItem.h"
#include "Platform/SaveChooser.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/SimDisplays.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/SystemSound.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/UI/Symbol.h"
#include "support/Gate.h"
#include "support/ScrollDocument.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using Kind = CaptureMark::Kind;

template <typename Done>
bool scrollSpinUntil(Done done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

CaptureMark coverMark(Rect r)
{
    CaptureMark mark;
    mark.kind = Kind::rectangle;
    mark.start = r.origin;
    mark.end = Point(r.maxX(), r.maxY());
    mark.stroke = AnnotationStroke{AnnotationColor::red, AnnotationStroke::Width::thick};
    return mark;
}

QImage decoded(const QByteArray& png) { return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32); }

}  // namespace

class ScrollingCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        host->services().service<Alerts>([this]() -> std::shared_ptr<Alerts> { return alerts; });
        host->services().service<SaveChooser>([this]() -> std::shared_ptr<SaveChooser> { return chooser; });
        // Visible area 1000 × 700 below the menu bar.
        host->simDisplays().setDisplays({SimDisplays::make(1, Rect(0, 0, 1000, 725), true)});
        host->simDisplays().setMainDisplay(0);
        scroll_fixtures::DocumentShape shape;
        shape.width = 300;
        shape.height = 2400;
        page = scroll_fixtures::document(shape);
        pagePNG = *CaptureImage::pngData(page);
        region.display = 1;
        region.screen = Rect(0, 0, 1000, 725);
        region.area = Rect(100, 100, 150, 200);
        region.source = Rect(100, 425, 150, 200);  // points: the frames are two pixels a point
        region.width = 300;
        region.height = 400;
        capture = std::make_unique<ScrollingCapture>(region, CaptureClipboard(pasteboard), [this] {
            events.push_back("close");
            capture->close();
        });
        capture->onExport = [this] { events.push_back("export"); };
        capture->renderer = [state = renderState, real = capture->renderer](
                                const CaptureImage& photo, const std::vector<CaptureMark>& marks, const Locked<bool>& cancelled) {
            ++state->calls;
            if (Gate* gate = state->gate.load()) gate->pass();
            std::optional<ScrollingCapture::Output> out;
            if (!state->fail) out = real(photo, marks, cancelled);
            state->finished = true;
            return out;
        };
    }
    void TearDown() override
    {
        capture.reset();
        ScreenPins::shared().closeAll();
    }

    void present(std::optional<QString> notice = std::nullopt)
    {
        FrontAppTracker::shared().scrollingCaptureActive.write(true);
        capture->present(page, pagePNG, std::move(notice));
        QApplication::processEvents();
    }
    // Opens the editor, sets its marks and accepts them; waits for the preview when it renders.
    void annotate(const std::vector<CaptureMark>& marks)
    {
        capture->edit();
        ASSERT_NE(capture->editor(), nullptr);
        capture->editor()->canvas()->annotations.marks = marks;
        capture->editor()->doneButton()->click();
        ASSERT_TRUE(scrollSpinUntil([&] { return capture->previewView() != nullptr; }));
    }
    QImage expected(const std::vector<CaptureMark>& marks) const
    {
        return capture->original
            ->render(Rect(0, 0, capture->original->size.width, capture->original->size.height), marks, std::nullopt)
            ->convertToFormat(QImage::Format_RGB32);
    }

    SimHost::Scope host;
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<ScriptedSaveChooser> chooser = std::make_shared<ScriptedSaveChooser>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>(QStringLiteral("long"));
    TempFolder temp;
    QImage page;
    QByteArray pagePNG;
    ScrollCaptureRegion region;
    struct RenderState {
        std::atomic<int> calls{0};
        std::atomic<bool> fail{false};
        std::atomic<bool> finished{false};
        std::atomic<Gate*> gate{nullptr};
    };
    std::shared_ptr<RenderState> renderState = std::make_shared<RenderState>();
    std::vector<std::string> events;
    std::unique_ptr<ScrollingCapture> capture;
};

TEST_F(ScrollingCaptureTest, ThePreviewWindowIsCentredOnTheVisibleArea)
{
    EXPECT_EQ(ScrollingCapture::previewFrame(Rect(0, 0, 1000, 700)), Rect(170, 24, 660, 652));
    EXPECT_EQ(ScrollingCapture::previewMinimumSize(Size(660, 652)), Size(460, 220));
    EXPECT_EQ(ScrollingCapture::previewMinimumSize(Size(300, 150)), Size(300, 150));

    present(QStringLiteral("预览中只包含已成功拼接的部分。"));
    EXPECT_FALSE(FrontAppTracker::shared().scrollingCaptureActive.read());
    ASSERT_TRUE(capture->preview);
    EXPECT_EQ(capture->preview->windowTitle(), QStringLiteral("长截图预览"));
    EXPECT_EQ(capture->preview->size(), QSize(660, 652));
    EXPECT_EQ(capture->preview->minimumSize(), QSize(460, 220));
    EXPECT_TRUE(capture->preview->isVisible());
    ASSERT_NE(capture->previewView(), nullptr);
    ASSERT_NE(capture->previewView()->notice(), nullptr);
    EXPECT_EQ(capture->previewView()->notice()->text(), QStringLiteral("预览中只包含已成功拼接的部分。"));
    // The original is the region's width in points, its height by the pixel aspect.
    EXPECT_EQ(capture->original->size, Size(150, 1200));
    EXPECT_EQ(capture->viewport, capture->previewView()->imageArea());

    capture->close();
    capture->present(page, pagePNG, std::nullopt);
    ASSERT_NE(capture->previewView(), nullptr);
    EXPECT_EQ(capture->previewView()->notice(), nullptr);
}

TEST_F(ScrollingCaptureTest, ReturnCopiesThePNGAndEndsTheCapture)
{
    present();
    QTest::keyClick(capture->previewView(), Qt::Key_Return);
    EXPECT_EQ(pasteboard->data(PasteboardType::png), pagePNG);
    EXPECT_EQ(events, (std::vector<std::string>{"export", "close"}));
    EXPECT_FALSE(capture->preview);
}

TEST_F(ScrollingCaptureTest, AFailedCopyBeepsAndKeepsThePreview)
{
    present();
    pasteboard->setFailsWrites(true);
    const int beeps = Host::current().services().service<SystemSound>()->beepCount();
    capture->copy();
    EXPECT_EQ(Host::current().services().service<SystemSound>()->beepCount(), beeps + 1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(capture->preview);
}

TEST_F(ScrollingCaptureTest, SavingThroughTheSheet)
{
    present();
    capture->previewView()->actionButtons()[2]->click();
    capture->previewView()->actionButtons()[2]->click();
    ASSERT_EQ(chooser->openCount(), 1);
    EXPECT_EQ(chooser->asked().front().proposedName, QStringLiteral("长截图.png"));
    EXPECT_EQ(chooser->asked().front().extension, QStringLiteral("png"));
    EXPECT_EQ(chooser->asked().front().parent, capture->preview.data());
    // Cancelled: the preview stays and another save may start.
    ASSERT_TRUE(chooser->finish(std::nullopt));
    EXPECT_TRUE(capture->preview);
    capture->previewView()->actionButtons()[2]->click();
    ASSERT_EQ(chooser->openCount(), 1);

    // A folder that does not exist: an alert over the preview, which stays.
    ASSERT_TRUE(chooser->finish(temp.path() + QStringLiteral("/missing/长截图.png")));
    EXPECT_TRUE(capture->isSaving);
    ASSERT_TRUE(scrollSpinUntil([&] { return !alerts->requests().empty(); }));
    EXPECT_FALSE(capture->isSaving);
    EXPECT_EQ(alerts->parents().front(), capture->preview.data());
    EXPECT_TRUE(events.empty());

    // Written: copy does nothing meanwhile, then export and close.
    capture->save(pagePNG);
    const QString path = temp.path() + QStringLiteral("/长截图.png");
    ASSERT_TRUE(chooser->finish(path));
    ASSERT_TRUE(capture->isSaving);
    const std::int64_t before = pasteboard->changeCount();
    capture->copy();
    capture->pin();
    capture->edit();
    EXPECT_EQ(pasteboard->changeCount(), before);
    EXPECT_EQ(capture->editor(), nullptr);
    ASSERT_TRUE(scrollSpinUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"export", "close"}));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pagePNG);
}

TEST_F(ScrollingCaptureTest, ClosingWhileTheSheetIsOpenCancelsItAndTheWindowDoesNotCallBack)
{
    present();
    capture->save(pagePNG);
    ASSERT_EQ(chooser->openCount(), 1);
    capture->preview->close();  // the title bar's close button
    EXPECT_EQ(events, (std::vector<std::string>{"close"}));
    EXPECT_EQ(chooser->openCount(), 0);
    EXPECT_FALSE(capture->preview);
    EXPECT_FALSE(capture->output);
}

TEST_F(ScrollingCaptureTest, PinOpensAPinAndEndsTheCapture)
{
    present();
    capture->previewView()->actionButtons()[1]->click();
    ASSERT_EQ(ScreenPins::shared().windows().size(), 1u);
    EXPECT_EQ(ScreenPins::shared().windows().front()->picture().png, pagePNG);
    EXPECT_EQ(events, (std::vector<std::string>{"export", "close"}));
}

TEST_F(ScrollingCaptureTest, AnnotatingKeepsTheAcceptedMarksAndTheScrollPosition)
{
    present();
    QScrollBar* bar = capture->viewport->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const double position = relativeScrollPosition(*capture->viewport);

    capture->previewView()->actionButtons()[0]->click();
    LongCaptureEditor* editor = capture->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(capture->preview->windowTitle(), QStringLiteral("标注长截图"));
    QApplication::processEvents();
    EXPECT_NEAR(editor->position(), position, 0.01);
    // Marks made and then left behind are dropped.
    editor->canvas()->annotations.marks = {coverMark(Rect(10, 1000, 50, 50))};
    editor->backButton()->click();
    ASSERT_NE(capture->previewView(), nullptr);
    EXPECT_EQ(capture->preview->windowTitle(), QStringLiteral("长截图预览"));
    QApplication::processEvents();
    EXPECT_NEAR(relativeScrollPosition(*capture->viewport), position, 0.01);
    capture->edit();
    EXPECT_TRUE(capture->editor()->canvas()->annotations.marks.empty());

    // Accepting unchanged marks renders nothing.
    capture->editor()->doneButton()->click();
    ASSERT_NE(capture->previewView(), nullptr);
    EXPECT_EQ(renderState->calls, 0);

    // An accepted mark is delivered by copy, save and pin, and is there when annotating again.
    const CaptureMark first = coverMark(Rect(10, 1000, 50, 50));
    annotate({first});
    EXPECT_EQ(renderState->calls, 1);
    EXPECT_EQ(decoded(capture->output->png), expected({first}));
    EXPECT_NE(decoded(capture->output->png), page.convertToFormat(QImage::Format_RGB32));
    capture->edit();
    EXPECT_EQ(capture->editor()->canvas()->annotations.marks, std::vector<CaptureMark>{first});

    // A later edit renders onto the unannotated image again.
    const CaptureMark second = coverMark(Rect(80, 200, 40, 40));
    capture->editor()->canvas()->annotations.marks = {second};
    capture->editor()->doneButton()->click();
    ASSERT_TRUE(scrollSpinUntil([&] { return capture->previewView() != nullptr; }));
    EXPECT_EQ(decoded(capture->output->png), expected({second}));

    capture->copy();
    EXPECT_EQ(decoded(pasteboard->data(PasteboardType::png).value_or(QByteArray())), expected({second}));
}

TEST_F(ScrollingCaptureTest, ClosingWhileRenderingDropsTheOutcome)
{
    present();
    Gate gate;
    renderState->gate = &gate;
    capture->edit();
    capture->editor()->canvas()->annotations.marks = {coverMark(Rect(10, 10, 50, 50))};
    capture->editor()->doneButton()->click();
    gate.awaitArrival();
    EXPECT_TRUE(capture->editor()->isRendering());
    EXPECT_EQ(capture->editor()->doneButton()->text(), QStringLiteral("正在应用标注…"));
    capture->close();
    gate.open();
    ASSERT_TRUE(scrollSpinUntil([&] { return renderState->finished.load(); }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(capture->preview);
    EXPECT_FALSE(capture->output);
    EXPECT_TRUE(alerts->requests().empty());
    EXPECT_TRUE(events.empty());
    renderState->gate = nullptr;
}

TEST_F(ScrollingCaptureTest, AFailedRenderingAlertsAndStaysInTheEditor)
{
    present();
    renderState->fail = true;
    capture->edit();
    capture->editor()->canvas()->annotations.marks = {coverMark(Rect(10, 10, 50, 50))};
    capture->editor()->doneButton()->click();
    ASSERT_TRUE(scrollSpinUntil([&] { return !alerts->requests().empty(); }));
    EXPECT_EQ(alerts->requests().front().message, QStringLiteral("无法生成图片，请重新选择区域。"));
    EXPECT_EQ(alerts->parents().front(), capture->preview.data());
    LongCaptureEditor* editor = capture->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isRendering());
    EXPECT_TRUE(editor->canvas()->isVisible());
    EXPECT_TRUE(editor->toolbar()->isVisible());
    EXPECT_EQ(decoded(capture->output->png), page.convertToFormat(QImage::Format_RGB32));
}
