#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureMark.h"

#include <QImage>

#include <optional>
#include <vector>

class QPainter;
struct CaptureImage;

// The marks that change the photo rather than draw on it: a mosaic hides its rectangle behind
// coarse blocks or a strong blur of the photo's own pixels; spotlights leave their areas alone and
// veil the rest of the selection. Tiles are kept in a process-wide cache of 64 entries keyed by the
// photo's identity, pixel rectangle, mode and level. Safe from any thread.
namespace CaptureMosaic {

struct Tile {
    QImage image;
    // Where the tile is stretched: the pixel rectangle in points (may pass the mark's rectangle by
    // less than a pixel).
    Rect drawRect;
};

// The reduced tile of the photo under `rect` (points), or none when the rectangle covers no pixel
// or the tile cannot be made.
std::optional<Tile> mosaicTileImage(const CaptureImage& backdrop, const Rect& rect, AnnotationMosaicStyle style);

// Paints a mosaic mark: its tile clipped to its rectangle, or grey 0.5 at alpha 0.9 without a
// backdrop or a tile. Nothing for an empty rectangle.
void drawMosaic(QPainter& painter, const CaptureMark& mark, const CaptureImage* backdrop);

// Lays the veil of every spotlight mark in `marks` over `within`: black at the last spotlight's
// shade everywhere but the (even-odd) holes, which get a thin white ring.
void drawSpotlights(const std::vector<CaptureMark>& marks, const Rect& within, QPainter& painter);

// A Gaussian blur of `image` (converted to premultiplied ARGB) with the pixels beyond its edges
// repeating the edge pixels, the kernel cut at ⌈3σ⌉; the same size as the input.
QImage gaussianBlur(const QImage& image, double sigma);

// How many tiles were made (cache misses that produced a tile) since the process started; for tests.
int tileCreationCount();

}  // namespace CaptureMosaic
