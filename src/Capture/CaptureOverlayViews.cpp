#include "Capture/CaptureOverlayViews.h"

#include "Capture/CaptureCanvas.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

CaptureRectangleOverlay::CaptureRectangleOverlay(CaptureCanvas* canvas) : QWidget(canvas), m_canvas(canvas)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

QRegion CaptureRectangleOverlay::shadeRegion() const
{
    QRegion region;
    for (const Rect& shade : m_shades)
        if (!shade.isEmpty()) region += m_canvas->toWidget(shade).toAlignedRect();
    return region;
}

QRegion CaptureRectangleOverlay::decorationRegion() const
{
    // The border and knobs with a margin for their strokes (a knob's ring lies half outside it).
    QRegion region;
    if (!m_borderHidden) {
        const QRect outer = m_canvas->toWidget(m_border).toAlignedRect().adjusted(-1, -1, 1, 1);
        region += QRegion(outer).subtracted(QRegion(outer.adjusted(4, 4, -4, -4)));
    }
    if (!m_knobsHidden)
        for (const Rect& knob : m_knobs) region += m_canvas->toWidget(knob).toAlignedRect().adjusted(-2, -2, 2, 2);
    return region;
}

void CaptureRectangleOverlay::update(std::optional<Rect> area, bool drawsBorder, bool showsHandles)
{
    const Rect b = m_canvas->bounds();
    const Rect r = area.value_or(Rect::zero()).intersection(b);
    const QRegion shadesBefore = shadeRegion();
    const QRegion decorationBefore = decorationRegion();
    const bool empty = r.isNull() || r.isEmpty();
    m_borderHidden = empty || !drawsBorder;
    if (empty) {
        m_shades = {b, Rect::zero(), Rect::zero(), Rect::zero()};
    } else {
        m_shades = {
            Rect(b.minX(), b.minY(), b.width(), r.minY() - b.minY()), Rect(b.minX(), r.maxY(), b.width(), b.maxY() - r.maxY()),
            Rect(b.minX(), r.minY(), r.minX() - b.minX(), r.height()), Rect(r.maxX(), r.minY(), b.maxX() - r.maxX(), r.height())};
        m_border = r;
    }
    m_knobsHidden = !showsHandles || m_borderHidden;
    if (!m_knobsHidden)
        for (std::size_t i = 0; i < 8; ++i) {
            const Point u = CaptureCanvas::handles[i];
            m_knobs[i] = Rect(r.minX() + r.width() * u.x - 3, r.minY() + r.height() * u.y - 3, 6, 6);
        }
    // Only what changed: the dimming that came or went, and the old and new border and knobs.
    QRegion dirty = shadesBefore.xored(shadeRegion());
    const QRegion decorationAfter = decorationRegion();
    if (decorationAfter != decorationBefore) dirty += decorationBefore + decorationAfter;
    m_lastDirty = dirty;
    if (!dirty.isEmpty()) QWidget::update(dirty);
}

void CaptureRectangleOverlay::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    const QColor shade(0, 0, 0, int(std::round(0.39 * 255)));
    for (const Rect& r : m_shades)
        if (!r.isEmpty()) p.fillRect(m_canvas->toWidget(r), shade);
    if (m_borderHidden) return;
    // The system blue of the palette in force now.
    const QColor blue = Theme::tint(Theme::Tint::blue, palette());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF border = m_canvas->toWidget(m_border);
    p.setPen(QPen(blue, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(border.adjusted(1, 1, -1, -1));
    if (m_knobsHidden) return;
    p.setPen(QPen(blue, 1));
    p.setBrush(Qt::white);
    for (const Rect& knob : m_knobs) p.drawEllipse(m_canvas->toWidget(knob));
}

void CaptureRectangleOverlay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) QWidget::update();
}

CaptureOverlayView::CaptureOverlayView(CaptureCanvas* canvas) : QWidget(canvas), m_canvas(canvas)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void CaptureOverlayView::setFrame(const Rect& frame)
{
    m_frame = frame;
    if (m_canvas) setGeometry(m_canvas->toWidget(frame).toAlignedRect());
}

void CaptureOverlayView::setNeedsDisplay(const Rect& rect)
{
    if (!m_canvas) return;
    const QRect local = m_canvas->toWidget(rect).toAlignedRect().translated(-pos());
    m_requested += local;
    QWidget::update(local);
}

void CaptureOverlayView::setNeedsDisplay()
{
    m_requested += rect();
    QWidget::update();
}

QRegion CaptureOverlayView::takeRequested()
{
    QRegion r = m_requested;
    m_requested = QRegion();
    return r;
}

void CaptureOverlayView::paintEvent(QPaintEvent* event)
{
    if (!m_canvas) return;
    QPainter p(this);
    p.setClipRegion(event->region());
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-pos());
    p.setTransform(m_canvas->canvasTransform(), true);
    const QRectF dirtyWidget = QRectF(event->rect()).translated(pos());
    m_canvas->drawOverlay(p, m_canvas->fromWidget(dirtyWidget));
}
