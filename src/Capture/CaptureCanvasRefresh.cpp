// Bringing the chrome into line with the canvas state: hint card, toolbar, size label, size
// popover, key hints, loupe and the overlay views.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureTool.h"

#include "Capture/CaptureOverlayViews.h"
#include "Capture/CaptureToolButton.h"
#include "Capture/CaptureToolbar.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Shared/Localization.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

double roundAway(double v) { return std::round(v); }

bool meetsAny(const Rect& r, const std::vector<Rect>& obstacles)
{
    return std::any_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) { return o.intersects(r); });
}

// Where the long-capture button shows, for tests that drive the program from outside. Silent
// unless turned on with QT_LOGGING_RULES="Tovrane.capture.toolbar.debug=true".
Q_LOGGING_CATEGORY(captureToolbarTrace, "Tovrane.capture.toolbar", QtInfoMsg)

// "capture.toolbar scroll=<x>,<y> enabled=<0|1>": the centre of the shown long-capture button in
// global screen pixels (top-left), each time it changes.
void traceScrollButton(CaptureToolbar& bar)
{
    if (!captureToolbarTrace().isDebugEnabled()) return;
    CaptureToolButton* button = bar.button(CaptureToolbar::Action::of(CaptureToolbar::Action::Command::scroll));
    if (!button || !button->isVisibleTo(&bar) || !bar.isVisible()) return;
    const QPoint centre = button->mapToGlobal(button->rect().center());
    const QString line = QStringLiteral("capture.toolbar scroll=%1,%2 enabled=%3")
                             .arg(centre.x())
                             .arg(centre.y())
                             .arg(bar.state().canScroll ? 1 : 0);
    if (bar.property("tovraneScrollTrace").toString() == line) return;
    bar.setProperty("tovraneScrollTrace", line);
    qCDebug(captureToolbarTrace).noquote() << line;
}

}  // namespace

CaptureToolbar* CaptureCanvas::toolbar()
{
    if (loadedToolbar) return loadedToolbar;
    auto* bar = new CaptureToolbar(isDocument, [this](CaptureMark::Kind kind) -> const CaptureTool& { return toolFor(kind); });
    // The toolbar holds the canvas weakly: nothing happens once the canvas is gone.
    const QPointer<CaptureCanvas> canvas(this);
    bar->perform = [canvas](CaptureToolbar::Action action) {
        if (canvas) canvas->perform(action);
    };
    bar->changeStyle = [canvas](AnnotationStyle style) {
        if (canvas) canvas->changeAnnotationStyle(style);
    };
    bar->changeLineStyle = [canvas](AnnotationLineStyle style) {
        if (canvas) canvas->changeLineStyle(style);
    };
    bar->changeLineMode = [canvas](AnnotationLineMode lineMode) {
        if (canvas) canvas->changeLineMode(lineMode);
    };
    if (!isDocument) {
        bar->setParent(this);
        bar->hide();
        // Directly above the size label.
        if (loupe)
            bar->stackUnder(loupe);
        else
            bar->raise();
    }
    loadedToolbar = bar;
    return bar;
}

std::vector<Rect> CaptureCanvas::toolbarCardFrames() const
{
    std::vector<Rect> out;
    if (!loadedToolbar || loadedToolbar->parentWidget() != this) return out;
    for (const QRect& r : loadedToolbar->visibleCardFrames()) out.push_back(fromWidget(QRectF(r)));
    return out;
}

void CaptureCanvas::refresh(std::optional<Rect> dirtyAnnotation)
{
    // 1. Dragging.
    const bool activelyDragging = drag && !drag->is<Drag::PendingSelect>();
    // 2. Hint card.
    if (!isDocument) m_in->hint->setVisible(anchorPoints && tool != CaptureMark::Kind::polygon);
    // 3. Toolbar visibility.
    bool showToolbar = true;
    if (!isDocument)
        showToolbar = !(mode == CaptureMode::text || !m_selection || activelyDragging
                        || (anchorPoints && tool != CaptureMark::Kind::polygon) || toolbarHidden);
    if (!showToolbar && loadedToolbar) loadedToolbar->hide();
    // 4. The shown toolbar's content.
    if (showToolbar) {
        CaptureToolbar* bar = toolbar();
        CaptureToolbar::State s;
        s.tool = tool;
        s.canUndo = !annotations.past.empty();
        s.canRedo = !annotations.future.empty();
        s.canScroll = canScroll();
        s.hasMarks = !annotations.marks.empty();
        s.redactionStatus = redactionStatus();
        s.hasPolygon = polygon.has_value();
        if (anchorPoints && tool == CaptureMark::Kind::polygon)
            s.anchorStatus = L("点击添加锚点 · Shift 吸附 15° · 点首点或按 Enter 闭合 · Delete 撤回 · Esc 退出");
        if (!polylineNodes.empty()) s.pathStatus = L("单击加点 · 点起点闭合 · Enter 完成 · Esc 取消");
        s.canRemoveAnchor = (anchorPoints && !anchorPoints->empty()) || !polylineNodes.empty();
        s.style = activeAnnotationStyle();
        s.lineStyle = activeLineStyle();
        if (const CaptureTool* t = activeTool()) {
            s.lineMode = t->lineMode();
            s.allowsPolyline = t->allowsPolyline();
        }
        s.styleOnly = !isDocument && isPlacingPolygonMark();
        bar->update(s);
        if (!isDocument || bar->parentWidget()) bar->show();
    }
    if (isDocument) {
        dimensions->hide();
        updateKeyHints(activelyDragging);
        updateLoupe();
        refreshOverlay(dirtyAnnotation);
        return;
    }
    // 5. Toolbar position.
    std::vector<Rect> nodeSquares;
    bool labelDone = false;
    if (anchorPoints && tool == CaptureMark::Kind::polygon && showToolbar) {
        CaptureToolbar* bar = toolbar();
        const Rect b = bounds();
        bar->fit((b.width() - 12) * m_displayScale);
        const Size size = childSize(bar);
        const double x = std::floor(b.midX() - size.width / 2);
        const double y = std::max(b.maxY() - size.height - 16, 6.0);
        placeChild(bar, Rect(x, y, size.width, size.height));
        dimensions->hide();
        labelDone = true;
    } else if (anchorPoints) {
        dimensions->hide();
        labelDone = true;
    } else if (m_selection && showToolbar) {
        placeToolbar(*m_selection, nodeSquares);
        traceScrollButton(*toolbar());
    }
    if (!labelDone) {
        // 6–7. The size label.
        placeSizeLabel(showToolbar, nodeSquares);
        if (mode == CaptureMode::text || textInput || redaction || anchorPoints
            || (loadedSizePopover && loadedSizePopover->isVisible()))
            dimensions->hide();
    }
    // 8. The size popover.
    if (loadedSizePopover && loadedSizePopover->isVisible()) placeSizePopover();
    // 9. Key hints, loupe, overlay.
    updateKeyHints(activelyDragging);
    updateLoupe();
    refreshOverlay(dirtyAnnotation);
}

void CaptureCanvas::placeToolbar(const Rect& s, std::vector<Rect>& nodeSquares)
{
    CaptureToolbar* bar = toolbar();
    const Rect b = bounds();
    bar->fit((b.width() - 12) * m_displayScale);
    Size size = childSize(bar);
    double w = size.width, h = size.height;
    // The proposed place: right-aligned below the selection, else above it.
    double x = std::max(std::min(s.maxX() - w, b.maxX() - w - 6), 6.0);
    double y = s.minY() - h - 10;
    if (y < 6) y = std::min(s.maxY() + 10, b.maxY() - h - 6);
    x = roundAway(x);
    y = roundAway(y);
    const double proposedX = x, proposedY = y;
    // Node squares of what is being edited.
    std::vector<Point> nodes;
    if (const auto poly = editableSelectionPolygon()) nodes = poly->vertices();
    std::optional<CaptureMark> edited = editableLine();
    if (!edited) edited = selectedAnnotation();
    if (edited) {
        if (edited->kind == CaptureMark::Kind::arrow || edited->kind == CaptureMark::Kind::line) {
            for (Point p : edited->lineNodes()) nodes.push_back(p);
        } else if (edited->polygon) {
            for (Point p : edited->polygon->vertices()) nodes.push_back(p);
        }
    }
    for (Point p : nodes)
        if (p.x >= s.minX() && p.x <= s.maxX() && p.y >= s.minY() && p.y <= s.maxY())
            nodeSquares.push_back(Rect(p.x - 8, p.y - 8, 16, 16));
    const auto barAt = [&](double ox, double oy) { return Rect(ox, oy, w, h); };
    if (meetsAny(barAt(x, y), nodeSquares)) {
        const double xRight = b.maxX() - w - 6 >= 6 ? roundAway(b.maxX() - w - 6) : 6;
        const double yTop = b.maxY() - h - 6 >= 6 ? roundAway(b.maxY() - h - 6) : 6;
        const double yMid = roundAway((6 + yTop) / 2);
        std::vector<double> heights{proposedY, 6, yTop, yMid};
        for (const Rect& sq : nodeSquares) {
            for (double c : {std::floor(sq.minY() - h - 1), std::ceil(sq.maxY() + 1)})
                if (c >= 6 && c <= yTop) heights.push_back(c);
        }
        bool found = false;
        for (double cy : heights) {
            for (double cx : {proposedX, 6.0, xRight})
                if (!meetsAny(barAt(cx, cy), nodeSquares)) {
                    x = cx;
                    y = cy;
                    found = true;
                    break;
                }
            if (found) break;
        }
    }
    // Clear of the redaction findings.
    if (redaction) {
        if (const auto* ready = std::get_if<Redaction::Ready>(&redaction->value);
            ready && !ready->rects.empty() && meetsAny(barAt(x, y), ready->rects)) {
            const double xl = roundAway(std::max(std::min(b.maxX() - w - 6, s.minX()), 6.0));
            const double yb = roundAway(std::max(s.minY() - h - 10, 6.0));
            const double ya = roundAway(std::min(b.maxY() - h - 6, s.maxY() + 10));
            for (auto [cx, cy] : {std::pair{xl, proposedY}, {x, yb}, {xl, yb}, {x, ya}, {xl, ya}})
                if (!meetsAny(barAt(cx, cy), ready->rects)) {
                    x = cx;
                    y = cy;
                    break;
                }
        }
    }
    placeChild(bar, barAt(x, y));
    // Row order follows the side of the selection the toolbar is on.
    const bool onTop = s.minY() > y;
    if (onTop != bar->primaryRowOnTop()) {
        // Re-fits at the cached width.
        bar->setPrimaryRowOnTop(onTop);
        size = childSize(bar);
        placeChild(bar, Rect(x, y, size.width, size.height));
    }
}

void CaptureCanvas::placeSizeLabel(bool toolbarShown, const std::vector<Rect>& nodeSquares)
{
    const Rect b = bounds();
    std::optional<Rect> measured = m_selection ? m_selection : hovered();
    if (!measured || measured->isEmpty()) {
        dimensions->hide();
        return;
    }
    const Rect r = *measured;
    const Rect p = photo.pixelRect(r);
    QString text = QString::number(qint64(p.width())) + QStringLiteral(" × ") + QString::number(qint64(p.height()))
                   + QStringLiteral(" px");
    if (!m_selection && hoverChain.size() > 1)
        text += QStringLiteral(" · ") + QString::number(hoverLevel + 1) + QLatin1Char('/') + QString::number(hoverChain.size());
    if (m_selection && lockedAspectRatio) text += QStringLiteral(" 🔒");
    if (text != dimensions->text()) {
        dimensions->setText(text);
        const QFontMetrics fm(dimensions->font());
        m_in->dimensionLabelSize = Size{std::ceil(fm.horizontalAdvance(text)) + 12, std::ceil(double(fm.height())) + 4};
    }
    const double lw = m_in->dimensionLabelSize.width, lh = m_in->dimensionLabelSize.height;
    const double x0 = std::min(std::max(r.minX(), 4.0), b.maxX() - lw - 4);
    std::vector<Rect> candidates{Rect(x0, r.maxY() + 6, lw, lh), Rect(x0, r.minY() - lh - 6, lw, lh)};
    if (r.width() >= lw + 12 && r.height() >= lh + 12) {
        candidates.push_back(Rect(r.minX() + 6, r.maxY() - lh - 6, lw, lh));
        candidates.push_back(Rect(r.minX() + 6, r.minY() + 6, lw, lh));
    }
    std::vector<Rect> obstacles;
    if (toolbarShown)
        for (const Rect& card : toolbarCardFrames()) obstacles.push_back(card.insetBy(-4, -4));
    obstacles.insert(obstacles.end(), nodeSquares.begin(), nodeSquares.end());
    if (m_in->hint->isVisible()) obstacles.push_back(childFrame(m_in->hint).insetBy(-4, -4));
    if (noticeView->isVisible()) obstacles.push_back(childFrame(noticeView).insetBy(-4, -4));
    const Rect inside = b.insetBy(4, 4);
    for (const Rect& c : candidates) {
        const Rect frame = c.integral();
        if (inside.contains(frame) && !meetsAny(frame, obstacles)) {
            placeChild(dimensions, frame);
            dimensions->show();
            return;
        }
    }
    dimensions->hide();
}

void CaptureCanvas::placeSizePopover()
{
    CaptureSizePopoverView* pop = loadedSizePopover;
    const Rect b = bounds();
    const Size size = childSize(pop);
    Rect a;
    if (m_selection)
        a = *m_selection;
    else if (pointer)
        a = Rect(pointer->x, pointer->y, 1, 1);
    else
        a = Rect(b.midX(), b.midY(), 1, 1);
    double x = std::max(a.minX(), 8.0);
    x = b.maxX() - size.width - 8 >= 8 ? std::min(b.maxX() - size.width - 8, x) : 8;
    double y = a.maxY() + 8;
    if (y + size.height > b.maxY() - 8) y = std::max(a.minY() - size.height - 8, 8.0);
    placeChild(pop, Rect(std::floor(x), std::floor(y), size.width, size.height));
    pop->raise();
}

void CaptureCanvas::refreshOverlay(std::optional<Rect> dirtyAnnotation)
{
    if (isDocument) {
        if (dirtyAnnotation)
            QWidget::update(toWidget(*dirtyAnnotation).toAlignedRect());
        else
            QWidget::update();
        return;
    }
    const bool shapeMode = polygon || anchorPoints;
    const bool needsDrawing = shapeMode || !polylineNodes.empty() || !annotations.marks.empty() || draft || redaction;
    const std::optional<Rect> area = m_selection ? m_selection : hovered();
    rectangleOverlay->setVisible(!shapeMode);
    Rect target = bounds();
    if (!shapeMode && !needsDrawing) {
        rectangleOverlay->update(area, true, showsSelectionHandles());
        overlayView->hide();
        return;
    }
    if (!shapeMode) {
        rectangleOverlay->update(area, false, false);
        if (area) target = area->insetBy(-5, -5).integral().intersection(bounds());
    }
    const bool wasHidden = overlayView->isHidden();
    const bool frameChanged = !(overlayView->frame() == target);
    if (frameChanged) overlayView->setFrame(target);
    overlayView->show();
    if (wasHidden || frameChanged || !dirtyAnnotation)
        overlayView->setNeedsDisplay();
    else
        overlayView->setNeedsDisplay(dirtyAnnotation->intersection(target));
}
