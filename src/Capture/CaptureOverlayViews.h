#pragma once

#include "Base/Geometry.h"

#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <array>
#include <optional>

class CaptureCanvas;

// The dimming, border and eight knobs of a plain rectangle selection, laid over the whole canvas.
// It paints only the frames the last `update` set, repaints only what moved, resolves the system
// blue from the palette on every paint (so a palette change follows), and never takes a click.
class CaptureRectangleOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CaptureRectangleOverlay(CaptureCanvas* canvas);

    // Frames the shades, border and knobs around `area` (canvas points) clipped to the bounds.
    void update(std::optional<Rect> area, bool drawsBorder, bool showsHandles);

    // The frames in canvas points (tests): shades 0 below, 1 above, 2 left, 3 right.
    const std::array<Rect, 4>& shades() const { return m_shades; }
    const Rect& border() const { return m_border; }
    bool borderHidden() const { return m_borderHidden; }
    const std::array<Rect, 8>& knobs() const { return m_knobs; }
    bool knobsHidden() const { return m_knobsHidden; }
    // The region the last `update` asked to repaint, in widget pixels (tests).
    const QRegion& lastDirty() const { return m_lastDirty; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRegion shadeRegion() const;
    QRegion decorationRegion() const;

    CaptureCanvas* m_canvas;
    std::array<Rect, 4> m_shades{};
    Rect m_border;
    bool m_borderHidden = true;
    std::array<Rect, 8> m_knobs{};
    bool m_knobsHidden = true;
    QRegion m_lastDirty;
};

// The click-through view that draws the canvas's vector overlay by calling back into the canvas,
// which it holds weakly. Its geometry is the canvas's drawing frame.
class CaptureOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit CaptureOverlayView(CaptureCanvas* canvas);

    // The frame in canvas points.
    const Rect& frame() const { return m_frame; }
    void setFrame(const Rect& frame);
    // Marks a rectangle in canvas points for repainting.
    void setNeedsDisplay(const Rect& rect);
    void setNeedsDisplay();
    // The region asked for by the last repaint requests since `takeRequested` (tests).
    QRegion takeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CaptureCanvas> m_canvas;
    Rect m_frame;
    QRegion m_requested;
};
