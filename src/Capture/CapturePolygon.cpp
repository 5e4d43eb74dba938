#include "Capture/CapturePolygon.h"

#include "Capture/CaptureLineShape.h"
#include "Capture/CaptureVector.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace CaptureVector;

namespace {

// Twice the area of a triangle that makes three vertices a polygon.
constexpr double polygonAreaMargin = 0.5;

bool isValidPolygon(const std::vector<Point>& vertices)
{
    if (vertices.size() < 3) return false;
    const Point a = vertices.front();
    const auto differing = std::find_if(vertices.begin() + 1, vertices.end(), [&](Point v) { return v != a; });
    if (differing == vertices.end()) return false;
    const Point direction = difference(*differing, a);
    return std::any_of(vertices.begin() + 1, vertices.end(),
                       [&](Point c) { return std::abs(cross(direction, difference(c, a))) >= polygonAreaMargin; });
}

bool containsVertex(const std::vector<Point>& vertices, Point p)
{
    return std::find(vertices.begin(), vertices.end(), p) != vertices.end();
}

}  // namespace

CapturePolygon::CapturePolygon(std::vector<Point> vertices) : m_vertices(std::move(vertices))
{
    m_path.setFillRule(Qt::OddEvenFill);
    m_path.moveTo(m_vertices.front().toQPointF());
    for (std::size_t i = 1; i < m_vertices.size(); ++i) m_path.lineTo(m_vertices[i].toQPointF());
    m_path.closeSubpath();
}

std::optional<CapturePolygon> CapturePolygon::make(std::vector<Point> vertices)
{
    if (!isValidPolygon(vertices)) return std::nullopt;
    return CapturePolygon(std::move(vertices));
}

CapturePolygon CapturePolygon::offsetBy(double dx, double dy) const
{
    std::vector<Point> moved = m_vertices;
    for (Point& v : moved) v = sum(v, {dx, dy});
    return CapturePolygon(std::move(moved));
}

std::optional<CapturePolygon::EdgeHit> CapturePolygon::nearestEdge(Point p, double within) const
{
    const std::size_t n = m_vertices.size();
    if (n < 2) return std::nullopt;
    std::optional<EdgeHit> hit;
    double best = within;
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = m_vertices[i];
        const Point edge = difference(m_vertices[(i + 1) % n], a);
        const double squared = dot(edge, edge);
        if (squared == 0) continue;
        const double t = dot(difference(p, a), edge) / squared;
        if (!(t > 0 && t < 1)) continue;
        const Point foot = sum(a, scaled(edge, t));
        const double d = distance(foot, p);
        if (d <= best) {
            hit = EdgeHit{int(i), foot, d, t};
            best = d;
        }
    }
    return hit;
}

std::optional<CapturePolygon> CapturePolygon::insertingVertex(Point vertex, int after) const
{
    if (after < 0 || std::size_t(after) >= m_vertices.size()) return std::nullopt;
    if (containsVertex(m_vertices, vertex)) return std::nullopt;
    std::vector<Point> vertices = m_vertices;
    vertices.insert(vertices.begin() + after + 1, vertex);
    return make(std::move(vertices));
}

std::optional<CapturePolygon> CapturePolygon::movingVertex(int index, Point to, const Rect& bounds, bool snap,
                                                           const std::optional<CapturePolygon>& clippedTo) const
{
    if (index < 0 || std::size_t(index) >= m_vertices.size()) return std::nullopt;
    const Point inside = clamped(to, bounds);
    if (clippedTo && !clippedTo->path().contains(inside.toQPointF())) return std::nullopt;
    const Point anchor = m_vertices[index == 0 ? 1 : index - 1];
    const Point placed = CaptureLineShape::point(inside, anchor, bounds, snap);
    if (clippedTo && !clippedTo->path().contains(placed.toQPointF())) return std::nullopt;
    for (std::size_t j = 0; j < m_vertices.size(); ++j)
        if (j != std::size_t(index) && m_vertices[j] == placed) return std::nullopt;
    std::vector<Point> vertices = m_vertices;
    vertices[index] = placed;
    return make(std::move(vertices));
}
