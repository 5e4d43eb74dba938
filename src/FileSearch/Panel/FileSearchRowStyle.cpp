#include "FileSearch/Panel/FileSearchRowStyle.h"

#include "Shared/UI/Theme.h"

#include <QPainter>
#include <QPainterPath>

std::optional<QColor> FileSearchRowStyle::fill(const QPalette& palette) const
{
    QColor colour;
    if (selected) {
        colour = Theme::tint(Theme::Tint::accent, palette);
        colour.setAlphaF(expanded ? 0.16f : 0.22f);
    } else if (hovering) {
        colour = Theme::primaryLabel(palette);
        colour.setAlphaF(0.05f);
    } else {
        return std::nullopt;
    }
    return colour;
}

std::optional<QRectF> FileSearchRowStyle::bar(const QRectF& row) const
{
    if (!expanded || !selected) return std::nullopt;
    return QRectF(row.left() + 2, row.center().y() - 8, 2.5, 16);
}

void FileSearchRowStyle::paint(QPainter& painter, const QRectF& row, const QPalette& palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const std::optional<QColor> colour = fill(palette)) {
        QPainterPath shape;
        shape.addRoundedRect(row, radius(), radius());
        painter.fillPath(shape, *colour);
    }
    if (const std::optional<QRectF> marker = bar(row)) {
        QPainterPath capsule;
        capsule.addRoundedRect(*marker, 1.25, 1.25);
        painter.fillPath(capsule, Theme::tint(Theme::Tint::accent, palette));
    }
    painter.restore();
}
