#include "Capture/ScreenCaptureController.h"

#include "Capture/CaptureAXProbe.h"
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Capture/CaptureVisualRegions.h"
#include "Platform/Permissions.h"
#include "Platform/WindowLevel.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>

#include <cmath>

// Hover targets fed to the canvases: the pixel analysis of each window, once per showing of the
// panels, and the accessibility probe, asked once per 6-point cell under the pointer.

namespace {

// What each source adds to a canvas's discovered controls, for tests that drive the program from
// outside. Silent unless turned on with QT_LOGGING_RULES="Tovrane.capture.hover.debug=true".
Q_LOGGING_CATEGORY(captureHoverTrace, "Tovrane.capture.hover", QtInfoMsg)

// Feeds `rects` of a window to a canvas and traces them with the number of controls the canvas then
// holds for that window: "capture.discovered source=<visual|probe> window=<number> total=<n>
// display=<w>x<h> rects=x,y,w,h;…", in the canvas's points (y up).
void feedDiscoveredControls(CaptureCanvas& canvas, const std::vector<Rect>& rects, std::uint32_t window, const char* source)
{
    canvas.addDiscoveredControls(rects, window);
    if (!captureHoverTrace().isDebugEnabled()) return;
    const auto held = canvas.discoveredControls.find(window);
    QStringList texts;
    for (const Rect& r : rects) texts << QStringLiteral("%1,%2,%3,%4").arg(r.minX()).arg(r.minY()).arg(r.width()).arg(r.height());
    qCDebug(captureHoverTrace).noquote() << QStringLiteral(
                                                "capture.discovered source=%1 window=%2 total=%3 display=%4x%5 rects=%6")
                                                .arg(QLatin1String(source))
                                                .arg(window)
                                                .arg(held == canvas.discoveredControls.end() ? 0 : held->second.size())
                                                .arg(canvas.bounds().width())
                                                .arg(canvas.bounds().height())
                                                .arg(texts.join(QLatin1Char(';')));
}

// A rectangle of another application's answer that the canvas can hold: finite, and not beyond
// the display grown by its own size on every side.
bool plausibleControl(const Rect& r, const Rect& display)
{
    if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return false;
    const Rect grown(display.minX() - display.width(), display.minY() - display.height(), display.width() * 3,
                     display.height() * 3);
    return grown.contains(r);
}

}  // namespace

void ScreenCaptureController::scheduleVisualAnalysis(const CaptureWindowTarget& target, CapturePanel* on)
{
    if (m_windowsOnly || target.windowID == 0 || !m_session || !on || !on->canvas()) return;
    const std::optional<QUuid> session = m_session;
    const std::uint32_t displayID = on->displayID();
    if (!m_visualAnalyzedWindows[displayID].insert(target.windowID).second) return;
    QPointer<ScreenCaptureController> self(this);
    m_visualQueue->async([photo = on->canvas()->photo, rect = target.localRect, detect = services.detectVisualRegions,
                          cancelled = m_visualCancelled, session, displayID, window = target.windowID, self] {
        if (cancelled->read()) return;
        std::vector<Rect> rects = detect(photo, rect);
        if (rects.empty() || cancelled->read()) return;
        MainQueue::async([self, session, displayID, window, rects = std::move(rects)] {
            if (!self || self->m_session != session) return;
            for (CapturePanel* panel : self->panels())
                if (panel->displayID() == displayID) {
                    if (panel->canvas()) feedDiscoveredControls(*panel->canvas(), rects, window, "visual");
                    return;
                }
        });
    });
}

void ScreenCaptureController::prewarmVisualRegions(CapturePanel* on)
{
    if (m_windowsOnly || !on || !on->canvas()) return;
    for (const CaptureWindowTarget& target : on->canvas()->windowTargets)
        if (target.layer == WindowLevel::normal) {
            scheduleVisualAnalysis(target, on);
            return;
        }
}

void ScreenCaptureController::probeElement(const CaptureWindowTarget& target, Point localPoint, CapturePanel* on)
{
    if (m_windowsOnly || !on) return;
    scheduleVisualAnalysis(target, on);
    if (!target.supportsAXProbe) return;
    if (!m_axProbePermitted) m_axProbePermitted = SystemPermissions::current().isProcessTrusted(false);
    if (!*m_axProbePermitted) return;
    const Point axPoint{on->axFrame().minX() + localPoint.x, on->axFrame().maxY() - localPoint.y};
    const CaptureAXProbeCell cell{target.windowID, std::int64_t(std::floor(axPoint.x / 6)),
                                  std::int64_t(std::floor(axPoint.y / 6))};
    if (m_probedCells.count(cell) || m_inFlightAXCell == cell) return;
    m_inFlightAXCell = cell;
    if (!m_axProbe) {
        QPointer<ScreenCaptureController> self(this);
        m_axProbe = CaptureAXProbe::make([self](const CaptureAXProbe::Answer& answer) {
            if (self) self->handleAXProbeAnswer(answer);
        });
    }
    CaptureAXProbe::Request request;
    request.displayID = on->displayID();
    request.screenAXFrame = on->axFrame();
    request.target = target;
    request.axPoint = axPoint;
    request.cell = cell;
    request.mayRetry = true;
    m_axProbe->ask(request);
}

void ScreenCaptureController::handleAXProbeAnswer(const CaptureAXProbe::Answer& answer)
{
    if (!m_session) return;
    const std::vector<CapturePanel*> list = panels();
    if (list.empty()) return;
    ++m_axAnswers;
    const bool failed = !answer.ok || answer.elapsedMs > 150;
    if (failed) ++m_axFailures;
    if (m_inFlightAXCell == answer.cell) m_inFlightAXCell.reset();
    if (failed) return;
    m_probedCells.insert(answer.cell);
    if (answer.localControls.empty()) return;
    for (CapturePanel* panel : list) {
        if (panel->displayID() != answer.displayID) continue;
        CaptureCanvas* canvas = panel->canvas();
        if (!canvas) return;
        std::vector<Rect> controls;
        for (const Rect& r : answer.localControls)
            if (plausibleControl(r, canvas->bounds())) controls.push_back(r);
        feedDiscoveredControls(*canvas, controls, answer.windowID, "probe");
        return;
    }
}

void ScreenCaptureController::stopAXProbe()
{
    if (m_axProbe) {
        m_axProbe->stop();
        m_axProbe.reset();
    }
    m_probedCells.clear();
    m_inFlightAXCell.reset();
    m_visualAnalyzedWindows.clear();
    // The analysis keeps its tables between the windows of one showing; give them back until the
    // next one.
    m_visualQueue->async([] { CaptureVisualRegions::detail::releaseThreadWorkspace(); });
}
