#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

#include <optional>

class QPainter;

// The frame and background every result row of the search panel shares: 10 of side padding, 39
// high expanded and 46 compact, a rounded background (radius 5 / 8) in the accent colour at 0.16 /
// 0.22 when selected, else the primary colour at 0.05 while hovered, and in the expanded panel a
// 2.5 × 16 accent bar 2 in from the leading edge of the selected row. The whole rectangle takes
// clicks.
struct FileSearchRowStyle {
    bool expanded = false;
    bool selected = false;
    bool hovering = false;

    static constexpr int horizontalPadding = 10;
    int height() const { return expanded ? 39 : 46; }
    double radius() const { return expanded ? 5 : 8; }
    // The background's colour; none when nothing is drawn.
    std::optional<QColor> fill(const QPalette& palette) const;
    // The selection bar in `row`; none unless expanded and selected.
    std::optional<QRectF> bar(const QRectF& row) const;
    void paint(QPainter& painter, const QRectF& row, const QPalette& palette) const;
};
