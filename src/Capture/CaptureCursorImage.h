#pragma once

#include "Base/Geometry.h"
#include "Platform/Cursors.h"

#include <QImage>

#include <optional>

// The picture of a pointer shape for drawing the keyboard-moved pointer on the capture canvas:
// the bitmap whose pixel size suits the cursor magnification and the display's backing scale, the
// size to draw it at in points, and its hot spot as a unit point from the bottom-left corner.
struct CaptureCursorImage {
    QImage bitmap;
    Size size;
    Point anchor;

    // None when the cursor has no usable picture. The bitmap is not resampled: it is drawn
    // stretched to `size` without smoothing.
    static std::optional<CaptureCursorImage> make(const Cursors::Image& cursor, double magnification, double backingScale);
    // The picture of `shape` from the host's cursors.
    static std::optional<CaptureCursorImage> make(Cursors::Shape shape, double magnification, double backingScale);
};
