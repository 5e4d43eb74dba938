#pragma once

#include "Base/Geometry.h"
#include "Capture/CaptureMark.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

// A photo and the extent in points that it covers (its pixel width ÷ the width in points is the
// scale, typically 1 or 2). Points have their origin at the bottom-left corner with y upwards;
// pixels at the top-left pixel with y downwards. An immutable value: any thread.
struct CaptureImage {
    QImage image;
    Size size;

    // The pixels a rectangle in points touches (whole pixels, within the photo); the zero
    // rectangle when it covers none. An edge within 1e-7 of a whole pixel counts as on it.
    Rect pixelRect(const Rect& points) const;

    // The photo's identity for caches: unique among all images of the process, never reused.
    qint64 imageID() const { return image.cacheKey(); }

    // The pixel (column, row) holding a point; none outside the photo (both height edges inside).
    std::optional<Point> pixel(Point at) const;

    // The centre, in points, of the pixel reached from `point` by whole pixels (dx to the right,
    // dy upwards), kept inside the photo.
    Point nudgedPointer(Point point, int dx, int dy) const;

    // The photo cut to `selection` on whole pixels, with the spotlight veil and then every other
    // mark drawn on it in order (mosaics reduce the untouched photo) and, with a polygon,
    // everything outside the polygon made transparent. Without marks and polygon the cut pixels are
    // returned untouched. Absent when the selection covers no pixel. Any thread.
    std::optional<QImage> render(const Rect& selection, const std::vector<CaptureMark>& marks,
                                 const std::optional<CapturePolygon>& polygon) const;

    // The image as PNG; absent when encoding fails. Any thread.
    static std::optional<QByteArray> pngData(const QImage& image);
};
