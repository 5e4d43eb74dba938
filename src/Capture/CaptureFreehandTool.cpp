#include "Capture/CaptureFreehandTool.h"

#include "Capture/CaptureCanvas.h"
#include "Shared/Localization.h"

#include <algorithm>
#include <cmath>

const AnnotationStroke& CaptureFreehandTool::stroke() const
{
    return kind() == CaptureMark::Kind::highlighter ? styles().highlighterStroke : styles().drawingStroke;
}

QString CaptureFreehandTool::glyph() const
{
    return kind() == CaptureMark::Kind::highlighter ? QStringLiteral("highlighter") : QStringLiteral("scribble");
}

std::optional<char> CaptureFreehandTool::key() const { return kind() == CaptureMark::Kind::highlighter ? '6' : '5'; }

CaptureMark CaptureFreehandTool::drag(Point to, const std::optional<CaptureMark>& previous) const
{
    const CaptureCanvas& c = canvas();
    const Rect s = *c.selection();
    const Point q{std::clamp(to.x, s.minX(), s.maxX()), std::clamp(to.y, s.minY(), s.maxY())};
    CaptureMark m;
    m.kind = kind();
    m.start = c.start;
    m.stroke = stroke();
    if (c.snapAngles) {
        const Point second = CaptureLineShape::point(q, c.start, s, true);
        m.freehandPoints = {c.start, second};
        m.end = second;
        return m;
    }
    // A new sample every two units of the pointer's way (the first one at once).
    std::vector<Point> points = previous ? previous->freehandPoints : std::vector<Point>{c.start};
    if (points.empty()) points = {c.start};
    const Point last = points.back();
    if (std::hypot(last.x - q.x, last.y - q.y) >= 2 * c.handleUnit() || (points.size() == 1 && !(q == points.front())))
        points.push_back(q);
    m.freehandPoints = std::move(points);
    m.end = q;
    return m;
}

AnnotationStyle CaptureFreehandTool::style() const { return AnnotationStyle::stroke(stroke()); }

bool CaptureFreehandTool::keepStyle(const AnnotationStyle& style)
{
    // The highlighter keeps a stroke of its own.
    if (kind() != CaptureMark::Kind::highlighter) return CaptureTool::keepStyle(style);
    const auto* chosen = std::get_if<AnnotationStroke>(&style.value());
    if (!chosen) return false;
    styles().highlighterStroke = *chosen;
    return true;
}

std::optional<QString> CaptureFreehandTool::shiftKeyHint() const { return L("画直线"); }
