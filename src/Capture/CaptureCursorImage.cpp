#include "Capture/CaptureCursorImage.h"

#include "Platform/Cursors.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::optional<CaptureCursorImage> CaptureCursorImage::make(const Cursors::Image& cursor, double magnification,
                                                           double backingScale)
{
    const double w = cursor.size.width, h = cursor.size.height;
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    std::vector<const Cursors::Representation*> bitmaps;
    for (const Cursors::Representation& r : cursor.representations) bitmaps.push_back(&r);
    std::stable_sort(bitmaps.begin(), bitmaps.end(), [](const auto* a, const auto* b) {
        return qint64(a->pixelSize.width()) * a->pixelSize.height() < qint64(b->pixelSize.width()) * b->pixelSize.height();
    });
    const auto target = [&](double side) { return std::max(1.0, double(std::lround(side * magnification * backingScale))); };
    const double targetWidth = target(w), targetHeight = target(h);
    const Cursors::Representation* chosen = nullptr;
    for (const auto* r : bitmaps) {
        if (r->pixelSize.width() >= targetWidth && r->pixelSize.height() >= targetHeight) {
            chosen = r;
            break;
        }
    }
    if (!chosen && !bitmaps.empty()) chosen = bitmaps.back();
    // The platform's pictures are all bitmaps: without one there is nothing to render from.
    if (!chosen || chosen->bitmap.isNull()) return std::nullopt;
    CaptureCursorImage image;
    image.bitmap = chosen->bitmap;
    image.size = {targetWidth / backingScale, targetHeight / backingScale};
    image.anchor = {cursor.hotSpot.x / w, 1 - cursor.hotSpot.y / h};
    return image;
}

std::optional<CaptureCursorImage> CaptureCursorImage::make(Cursors::Shape shape, double magnification, double backingScale)
{
    const auto cursor = Cursors::current().image(shape);
    if (!cursor) return std::nullopt;
    return make(*cursor, magnification, backingScale);
}
