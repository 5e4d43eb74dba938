// Assisted redaction: a background scan for mobile numbers and e-mail addresses in the selection.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"

#include "Base/SerialQueue.h"
#include "Extraction/CaptureRedaction.h"
#include "Extraction/ContentExtractor.h"

#include <QPointer>
#include <QTransform>

#include <exception>
#include <mutex>

namespace {

std::mutex& detectorLock()
{
    static std::mutex lock;
    return lock;
}

CaptureCanvas::RedactionDetector& installedDetector()
{
    static CaptureCanvas::RedactionDetector detector;
    return detector;
}

std::optional<std::vector<std::array<double, 4>>> runRedactionDetector(const QImage& image, Duration timeout,
                                                                       const std::function<bool()>& isCancelled)
{
    CaptureCanvas::RedactionDetector detector;
    {
        std::lock_guard guard(detectorLock());
        detector = installedDetector();
    }
    if (detector) return detector(image, timeout, isCancelled);
    const auto found = ContentExtractor::recognizeRedactionInSubprocess(image, timeout, isCancelled);
    if (!found) return std::nullopt;
    return std::vector<std::array<double, 4>>(found->begin(), found->end());
}

}  // namespace

void CaptureCanvas::setRedactionDetectorForTesting(RedactionDetector detector)
{
    std::lock_guard guard(detectorLock());
    installedDetector() = std::move(detector);
}

void CaptureCanvas::toggleRedaction()
{
    if (redaction) {
        stopRedaction();
        return;
    }
    if (isDocument || mode == CaptureMode::text || drag || !m_selection) return;
    tool.reset();
    selectedMark.reset();
    selectedAnchor.reset();
    const Rect P = photo.pixelRect(*m_selection);
    std::optional<QImage> image;
    if (!P.isEmpty()) {
        if (polygon)
            image = photo.render(*m_selection, {}, polygon);
        else {
            const QRect cut(int(P.minX()), int(P.minY()), int(P.width()), int(P.height()));
            if (photo.image.rect().contains(cut)) image = photo.image.copy(cut);
        }
    }
    if (P.isEmpty() || !image || image->isNull()) {
        redaction = Redaction{Redaction::Failed{}};
        return;
    }
    // Scan-image pixels (lower-left origin) onto view points.
    const double kx = photo.size.width / photo.image.width(), ky = photo.size.height / photo.image.height();
    const Rect R(P.minX() * kx, (photo.image.height() - P.maxY()) * ky, P.width() * kx, P.height() * ky);
    const QTransform toView = QTransform::fromTranslate(R.minX(), R.minY())
                                  .scale(R.width() / image->width(), R.height() / image->height());
    const QUuid token = QUuid::createUuid();
    auto cancelled = std::make_shared<Locked<bool>>(false);
    redaction = Redaction{Redaction::Scanning{token}};
    m_in->redactionCancelled = cancelled;
    auto scan = std::make_shared<bool>(true);
    m_in->redactionScan = scan;
    const std::weak_ptr<bool> alive = m_alive;
    QPointer<CaptureCanvas> self(this);
    CaptureRedaction::queue().async([image = *image, toView, token, cancelled, alive, self] {
        if (cancelled->read()) return;
        std::optional<std::vector<Rect>> result;
        try {
            const auto found = runRedactionDetector(image, seconds(15), [cancelled] { return cancelled->read(); });
            if (found) {
                std::vector<Rect> rects;
                for (const auto& r : *found) rects.push_back(Rect::from(toView.mapRect(QRectF(r[0], r[1], r[2], r[3]))));
                result = rects;
            }
        } catch (const std::exception&) {
            result.reset();
        } catch (...) {
            result.reset();
        }
        if (cancelled->read()) return;
        MainQueue::async([result, token, alive, self] {
            const auto a = alive.lock();
            if (!a || !*a || !self) return;
            self->finishRedaction(result, token);
        });
    });
}

void CaptureCanvas::finishRedaction(std::optional<std::vector<Rect>> rects, const QUuid& token)
{
    if (!redaction) return;
    const auto* scanning = std::get_if<Redaction::Scanning>(&redaction->value);
    if (!scanning || scanning->token != token) return;
    m_in->redactionScan.reset();
    if (rects)
        redaction = Redaction{Redaction::Ready{std::move(*rects)}};
    else
        redaction = Redaction{Redaction::Failed{}};
    refresh();
}

void CaptureCanvas::stopRedaction()
{
    if (m_in->redactionCancelled) m_in->redactionCancelled->write(true);
    m_in->redactionCancelled.reset();
    if (m_in->redactionScan) *m_in->redactionScan = false;
    m_in->redactionScan.reset();
    redaction.reset();
}
