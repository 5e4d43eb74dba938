#pragma once

#include "ClipboardStore/ClipboardColorInfo.h"

#include <QWidget>

// A checkerboard of square cells in the text colour, alternately at opacity 0.16 and 0.04; cells
// that reach past the edge are cut off. Fills whatever space it is given.
class CheckerboardView : public QWidget {
public:
    explicit CheckerboardView(double cellSize = 6, QWidget* parent = nullptr);

    double cellSize() const { return m_cellSize; }
    void setCellSize(double size);

    // Draws the board over `rect` with `painter` (the swatch draws it the same way).
    static void paintBoard(QPainter& painter, const QRectF& rect, double cellSize, const QColor& labelColor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cellSize;
};

// A colour value shown in a rounded rectangle: an opaque colour fills it; a translucent one shows
// the colour at full opacity on the left half and, on the right half, the colour at its alpha over a
// checkerboard. A 1-point border in the text colour at opacity 0.18 runs just inside the edge.
class ClipboardColorSwatch : public QWidget {
public:
    explicit ClipboardColorSwatch(const ClipboardColorInfo& color = {}, double cornerRadius = 4, double checkerSize = 6,
                                  QWidget* parent = nullptr);

    const ClipboardColorInfo& color() const { return m_color; }
    void setColor(const ClipboardColorInfo& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double checkerSize() const { return m_checkerSize; }
    void setCheckerSize(double size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardColorInfo m_color;
    double m_cornerRadius;
    double m_checkerSize;
};
