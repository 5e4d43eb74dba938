#pragma once

#include "Base/Geometry.h"

#include <QColor>

#include <vector>

// The stroke of a mark: its colour and its width in points.
struct AnnotationStroke {
    QColor color = QColor(255, 59, 48);
    double width = 3;
    bool operator==(const AnnotationStroke&) const = default;
};

// The outline of a polygonal selection or mark, in photo points (origin at the bottom left).
struct CapturePolygon {
    std::vector<Point> points;
    bool operator==(const CapturePolygon&) const = default;
};

// One annotation on a captured image, in points of the photo (origin at the bottom left, y
// upwards): the stroked shapes between two corners or ends.
struct CaptureMark {
    enum class Kind { rectangle, ellipse, line };

    Kind kind = Kind::rectangle;
    Point start;
    Point end;
    AnnotationStroke stroke;

    bool operator==(const CaptureMark&) const = default;
};
