#include "Capture/ScreenCaptureController.h"

#include "Base/ConcurrentQueue.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Platform/Pasteboard.h"
#include "Shared/Localization.h"

#include <chrono>

namespace {

// Text recognition of captures runs here, away from the main thread.
ConcurrentQueue& recognitionQueue()
{
    static ConcurrentQueue queue(QStringLiteral("Tovrane.CaptureText"), 2, QualityOfService::userInitiated);
    return queue;
}

constexpr auto recognitionTimeout = std::chrono::seconds(30);

}  // namespace

std::optional<QImage> ScreenCaptureController::output(CaptureCanvas* canvas)
{
    if (!canvas || !canvas->selection()) return std::nullopt;
    std::optional<QImage> image = canvas->photo.render(*canvas->selection(), canvas->annotations.marks, canvas->polygon);
    if (!image) toast(L("无法生成图片，请重新选择区域。"));
    return image;
}

void ScreenCaptureController::copy(CaptureCanvas* canvas)
{
    if (canvas->mode == CaptureMode::text) return copyText(canvas);
    if (!canvas->selection()) return;
    const std::optional<QImage> image = output(canvas);
    if (!image || !m_session) return;
    const std::optional<CaptureRegionMemory> region = regionMemory(canvas);
    const std::shared_ptr<CaptureHistorySnapshot> snapshot = historySnapshot(canvas);
    hidePanels();
    dropPanels();
    cancel();
    const std::optional<QByteArray> png = CaptureImage::pngData(*image);
    if (!png) return toast(L("无法生成图片，请重新选择区域。"));
    // A refused write still keeps the capture in history, so that the next session can bring it back.
    rememberCaptureHistory(snapshot);
    if (!captureClipboard.copy(*png)) return toast(L("未能写入剪贴板"));
    rememberRegion(region);
}

void ScreenCaptureController::copyText(CaptureCanvas* canvas)
{
    if (!canvas->selection()) return;
    const std::optional<QImage> image = output(canvas);
    if (!image || !m_session) return;
    const QUuid id = *m_session;
    hidePanels();
    dropPanels();
    const std::int64_t changeCount = captureClipboard.pasteboard->changeCount();
    m_isRecognizingText = true;
    auto flag = std::make_shared<Locked<bool>>(false);
    if (m_ocrCancelled) m_ocrCancelled->write(true);
    m_ocrCancelled = flag;
    toast(L("正在识别文字…"));

    QPointer<ScreenCaptureController> self(this);
    auto recognize = services.recognizeText;
    recognitionQueue().async([self, id, flag, changeCount, recognize, image = *image] {
        const QString text = recognize(image, recognitionTimeout, [flag] { return flag->read(); });
        MainQueue::async([self, id, flag, changeCount, text] {
            if (!self || self->m_session != id || flag->read()) return;
            self->cancel();
            if (text.isEmpty()) return self->toast(L("选区里没有识别到文字"));
            if (self->captureClipboard.pasteboard->changeCount() != changeCount)
                return self->toast(L("剪贴板已更改，请重新取字"));
            PasteboardItem item;
            item.setString(text);
            if (self->write(item)) self->toast(L("已复制识别的文字"));
        });
    });
}

void ScreenCaptureController::copyColor()
{
    const auto under = colorUnderPointer();
    if (!under) return;
    CaptureCanvas* canvas = under->first;
    const std::optional<QString> color = under->second;
    PasteboardItem item;
    item.setString(*color);
    if (!write(item)) return;
    if (canvas->polygon || !canvas->annotations.past.empty() || !canvas->annotations.future.empty()) {
        if (CaptureLoupe* loupe = canvas->loupe) loupe->setCopied(true);
        return;
    }
    cancel();
    toast(L("已复制色值 %@", *color));
}

bool ScreenCaptureController::write(const PasteboardItem& item)
{
    // One write replaces the contents, so that a refused write leaves the previous ones in place.
    const bool written = captureClipboard.pasteboard->write({item}).has_value();
    if (!written) toast(L("未能写入剪贴板"));
    return written;
}

void ScreenCaptureController::pin(CaptureCanvas* canvas)
{
    CapturePanel* panel = panelOf(canvas);
    if (!canvas->selection() || !panel) return;
    const std::optional<QImage> image = output(canvas);
    if (!image) return;
    const std::optional<QByteArray> png = CaptureImage::pngData(*image);
    if (!png || image->isNull()) return;
    const Rect selection = *canvas->selection();
    const Rect frame = panel->frame();
    const double sx = canvas->photo.size.width > 0 ? frame.width() / canvas->photo.size.width : 1;
    const double sy = canvas->photo.size.height > 0 ? frame.height() / canvas->photo.size.height : 1;
    const Rect place(frame.minX() + selection.minX() * sx, frame.minY() + selection.minY() * sy, selection.width() * sx,
                     selection.height() * sy);
    const std::optional<CaptureRegionMemory> region = regionMemory(canvas);
    const std::shared_ptr<CaptureHistorySnapshot> snapshot = historySnapshot(canvas);
    cancel();
    if (!services.showPin(*image, *png, place, captureClipboard.pasteboard)) return;
    rememberRegion(region);
    rememberCaptureHistory(snapshot);
}

void ScreenCaptureController::scrollCapture(CaptureCanvas* canvas)
{
    CapturePanel* panel = panelOf(canvas);
    if (!canvas->selection() || !panel || !m_session) return;
    // Only a plain rectangular selection: no marks, no polygon.
    if (!canvas->annotations.marks.empty() || canvas->polygon) return;
    const Rect p = canvas->photo.pixelRect(*canvas->selection());
    if (p.isEmpty()) return;
    const Rect frame = panel->frame();
    const double sx = frame.width() / canvas->photo.image.width();
    const double sy = frame.height() / canvas->photo.image.height();
    const Rect l(p.minX() * sx, p.minY() * sy, p.width() * sx, p.height() * sy);
    ScrollCaptureRegion region;
    region.display = panel->displayID();
    region.screen = frame;
    region.area = Rect(frame.minX() + l.minX(), frame.maxY() - l.maxY(), l.width(), l.height());
    region.source = l;
    region.width = int(p.width());
    region.height = int(p.height());
    const std::optional<CaptureRegionMemory> memory = regionMemory(canvas);
    hidePanels();
    dropPanels();
    QPointer<ScreenCaptureController> self(this);
    const QUuid id = *m_session;
    auto* capture = new ScrollingCapture(region, captureClipboard, [self, id] {
        if (self && self->m_session == id) self->cancel();
    });
    capture->onExport = [self, memory] {
        if (self) self->rememberRegion(memory);
    };
    m_scrolling = capture;
    capture->start(services.makeScrollSource);
}

void ScreenCaptureController::requestScrollingFinish()
{
    if (m_scrolling) m_scrolling->requestFinish();
}
