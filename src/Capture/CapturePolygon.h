#pragma once

#include "Base/Geometry.h"

#include <QPainterPath>

#include <optional>
#include <vector>

// A closed outline: a polygonal selection, the outline of a polygon mark, or the region of a cover
// mark. Valid only with at least three vertices of which one lies off the line through the first
// vertex and the first vertex that differs from it (twice the triangle's area at least 0.5 square
// points). Made only through `make`; its path (one closed figure through the vertices, even-odd
// filled) is built with it and always matches the vertices. Duplicate vertices are kept as given;
// the edits below never create a vertex equal to another. Equal when the vertices are equal.
// Edits return a new polygon, or none when the result would be invalid, and leave this unchanged.
class CapturePolygon {
public:
    // None for fewer than three vertices, all equal, or all on (or within the margin of) one line.
    static std::optional<CapturePolygon> make(std::vector<Point> vertices);

    const std::vector<Point>& vertices() const { return m_vertices; }
    const QPainterPath& path() const { return m_path; }

    bool operator==(const CapturePolygon& other) const { return m_vertices == other.m_vertices; }

    // Every vertex moved by (dx, dy).
    CapturePolygon offsetBy(double dx, double dy) const;

    struct EdgeHit {
        int index = 0;  // the edge from vertex `index` to the next one (the last one closes the outline)
        Point point;  // the foot of the perpendicular on the edge
        double distance = 0;
        double fraction = 0;  // where the foot lies along the edge, strictly between 0 and 1
        bool operator==(const EdgeHit&) const = default;
    };
    // The edge nearest `p` within `within` (inclusive) whose perpendicular foot lies strictly
    // inside it; of equally near edges the later one. Never a vertex itself; none without a hit.
    std::optional<EdgeHit> nearestEdge(Point p, double within) const;

    // `vertex` inserted after vertex `after` (on edge `after`; after the last vertex it becomes the
    // new last one). None when it equals a vertex, the result is invalid, or `after` is not the
    // index of a vertex.
    std::optional<CapturePolygon> insertingVertex(Point vertex, int after) const;

    // Vertex `index` dragged to `to`: clamped into `bounds`, placed from its anchor (vertex 1 for
    // vertex 0, else the previous vertex) with 15° snapping when `snap` is set, and kept inside
    // `clippedTo` (even-odd) before and after placing. None when it leaves the clipping polygon,
    // lands on another vertex, the result is invalid, or `index` is not the index of a vertex.
    std::optional<CapturePolygon> movingVertex(int index, Point to, const Rect& bounds, bool snap,
                                               const std::optional<CapturePolygon>& clippedTo) const;

private:
    explicit CapturePolygon(std::vector<Point> vertices);
    std::vector<Point> m_vertices;
    QPainterPath m_path;
};
