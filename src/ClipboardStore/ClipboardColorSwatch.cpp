#include "ClipboardStore/ClipboardColorSwatch.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor labelColor(const QWidget& widget) { return widget.palette().color(QPalette::WindowText); }

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QColor swatchColor(const ClipboardColorInfo& info, double alpha)
{
    return QColor::fromRgbF(float(info.red), float(info.green), float(info.blue), float(alpha));
}

}  // namespace

CheckerboardView::CheckerboardView(double cellSize, QWidget* parent) : QWidget(parent), m_cellSize(cellSize) { }

void CheckerboardView::setCellSize(double size)
{
    m_cellSize = size;
    update();
}

void CheckerboardView::paintBoard(QPainter& painter, const QRectF& rect, double cellSize, const QColor& label)
{
    if (!(cellSize > 0) || rect.isEmpty()) return;
    const int columns = int(std::ceil(rect.width() / cellSize));
    const int rows = int(std::ceil(rect.height() / cellSize));
    const QColor even = withOpacity(label, 0.16);
    const QColor odd = withOpacity(label, 0.04);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(rect.left() + c * cellSize, rect.top() + r * cellSize, cellSize, cellSize);
            painter.fillRect(cell, (c + r) % 2 == 0 ? even : odd);
        }
    }
    painter.restore();
}

void CheckerboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBoard(painter, QRectF(rect()), m_cellSize, labelColor(*this));
}

ClipboardColorSwatch::ClipboardColorSwatch(const ClipboardColorInfo& color, double cornerRadius, double checkerSize,
                                           QWidget* parent)
    : QWidget(parent), m_color(color), m_cornerRadius(cornerRadius), m_checkerSize(checkerSize)
{
}

void ClipboardColorSwatch::setColor(const ClipboardColorInfo& color)
{
    m_color = color;
    update();
}

void ClipboardColorSwatch::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void ClipboardColorSwatch::setCheckerSize(double size)
{
    m_checkerSize = size;
    update();
}

void ClipboardColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath outline;
    outline.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);

    painter.save();
    painter.setClipPath(outline);
    if (!m_color.isTranslucent()) {
        painter.fillRect(bounds, swatchColor(m_color, 1));
    } else {
        const double half = bounds.width() / 2;
        const QRectF left(bounds.left(), bounds.top(), half, bounds.height());
        const QRectF right(bounds.left() + half, bounds.top(), bounds.width() - half, bounds.height());
        painter.fillRect(left, swatchColor(m_color, 1));
        CheckerboardView::paintBoard(painter, right, m_checkerSize, labelColor(*this));
        painter.fillRect(right, swatchColor(m_color, m_color.alpha));
    }
    painter.restore();

    // The border lies just inside the outline.
    QPainterPath inner;
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::max(0.0, m_cornerRadius - 0.5);
    inner.addRoundedRect(inset, radius, radius);
    painter.setPen(QPen(withOpacity(labelColor(*this), 0.18), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);
}
