#include "Capture/CaptureLineTool.h"

#include "Capture/CaptureCanvas.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QPainter>

#include <cmath>

using Kind = CaptureMark::Kind;

bool CaptureLineTool::modeAccepts(AnnotationLineMode mode, const CaptureMark& mark)
{
    const bool curve = mark.lineShape && mark.lineShape->asCurve();
    const bool polyline = mark.lineShape && mark.lineShape->asPolyline();
    switch (mode.value()) {
    case AnnotationLineMode::straight: return !curve;
    case AnnotationLineMode::polyline: return polyline;
    case AnnotationLineMode::curve: return curve;
    }
    return false;
}

AnnotationLineMode CaptureLineTool::mode() const { return kind() == Kind::arrow ? styles().arrowMode : styles().lineMode; }

QString CaptureLineTool::glyph() const
{
    return kind() == Kind::arrow ? QStringLiteral("arrow.up.right") : QStringLiteral("line.diagonal");
}

bool CaptureLineTool::picks(const CaptureMark& mark) const { return mark.kind == kind() && modeAccepts(mode(), mark); }

bool CaptureLineTool::editsNodes(const CaptureMark& mark) const { return modeAccepts(mode(), mark); }

bool CaptureLineTool::keeps(const CaptureMark& found) const
{
    return mode() != AnnotationLineMode::straight || (found.lineShape && found.lineShape->asPolyline());
}

bool CaptureLineTool::drawsOver(const CaptureMark& /*found*/) const { return mode() == AnnotationLineMode::straight; }

void CaptureLineTool::press(const Press& press)
{
    if (kind() == Kind::line && mode() == AnnotationLineMode::polyline) {
        addPolylineNode(press.at, press.clickCount);
        return;
    }
    CaptureTool::press(press);
}

CaptureMark CaptureLineTool::drag(Point to, const std::optional<CaptureMark>& /*previous*/) const
{
    const CaptureCanvas& c = canvas();
    const Rect s = *c.selection();
    CaptureMark m = spanningMark(CaptureLineShape::point(to, c.start, s, c.snapAngles));
    m.customLineStyle = c.activeLineStyle();
    // The curve follows the mode of the tool chosen now.
    if ((c.tool == Kind::line && styles().lineMode == AnnotationLineMode::curve)
        || (c.tool == Kind::arrow && styles().arrowMode == AnnotationLineMode::curve))
        m.lineShape = CaptureLineShape::curve(c.start, m.end, s);
    return m;
}

AnnotationStyle CaptureLineTool::style() const { return AnnotationStyle::stroke(styles().drawingStroke); }

std::optional<AnnotationLineStyle> CaptureLineTool::lineStyle() const
{
    return kind() == Kind::arrow ? styles().arrowStyle : styles().lineStyle;
}

// Only the line is placed node by node.
bool CaptureLineTool::allowsPolyline() const { return kind() == Kind::line; }

bool CaptureLineTool::keepLineStyle(const AnnotationLineStyle& style)
{
    (kind() == Kind::arrow ? styles().arrowStyle : styles().lineStyle) = style;
    return true;
}

bool CaptureLineTool::keepLineMode(AnnotationLineMode modeIn)
{
    if (kind() == Kind::line)
        styles().lineMode = modeIn;
    else if (!(modeIn == AnnotationLineMode::polyline))
        styles().arrowMode = modeIn;
    return true;
}

std::optional<QString> CaptureLineTool::shiftKeyHint() const { return L("吸附 15°"); }

// --- The polyline -------------------------------------------------------------------------------

std::optional<Point> CaptureLineTool::polylinePoint(Point p) const
{
    const CaptureCanvas& c = canvas();
    const auto& selection = c.selection();
    if (!selection) return std::nullopt;
    const bool inside = c.polygon ? c.polygon->path().contains(p.toQPointF()) : selection->contains(p);
    if (!inside) return std::nullopt;
    const auto& nodes = c.polylineNodes;
    if (nodes.empty()) return p;
    const Point q = CaptureLineShape::point(p, nodes.back(), *selection, c.snapAngles);
    if (q == nodes.back()) return std::nullopt;
    if (c.polygon && !c.polygon->path().contains(q.toQPointF())) return std::nullopt;
    return q;
}

bool CaptureLineTool::canClosePolyline(Point p) const
{
    const auto& nodes = canvas().polylineNodes;
    return nodes.size() >= 3 && !(nodes.front() == nodes.back())
           && std::hypot(p.x - nodes.front().x, p.y - nodes.front().y) <= 9 * canvas().handleUnit();
}

void CaptureLineTool::addPolylineNode(Point p, int clicks)
{
    if (canClosePolyline(p)) {
        finishPolyline(true);
        return;
    }
    if (const auto q = polylinePoint(p)) canvas().polylineNodes.push_back(*q);
    if (clicks < 2)
        canvas().refresh();
    else
        finishPolyline(false);
}

std::optional<CaptureMark> CaptureLineTool::polylineMark(const std::vector<Point>& nodes, bool closed) const
{
    if (nodes.size() < 2) return std::nullopt;
    CaptureMark m;
    m.kind = Kind::line;
    m.start = nodes.front();
    m.end = nodes.back();
    m.stroke = styles().drawingStroke;
    m.customLineStyle = styles().lineStyle;
    m.lineShape = CaptureLineShape::polyline(std::vector<Point>(nodes.begin() + 1, nodes.end() - 1), closed);
    return m;
}

void CaptureLineTool::finishPolyline(bool closed)
{
    CaptureCanvas& c = canvas();
    if (c.polylineNodes.empty()) return;
    if (const auto m = polylineMark(c.polylineNodes, closed)) {
        c.annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(*m); });
        c.selectedMark = int(c.annotations.marks.size()) - 1;
    }
    c.polylineNodes.clear();
    c.refresh();
}

void CaptureLineTool::drawPolyline(QPainter& painter) const
{
    const CaptureCanvas& c = canvas();
    const QColor blue = Theme::tint(Theme::Tint::blue, c.palette());
    const double u = c.handleUnit();
    const auto& nodes = c.polylineNodes;
    std::vector<Point> shape = nodes;
    bool closed = false;
    if (c.pointer && canClosePolyline(*c.pointer)) {
        closed = true;
    } else if (c.pointer) {
        if (const auto p = polylinePoint(*c.pointer)) shape.push_back(*p);
    }
    if (const auto mark = polylineMark(shape, closed)) mark->draw(painter, nullptr);
    if (nodes.empty()) return;
    painter.save();
    painter.setBrush(closed ? blue : QColor(Qt::white));
    painter.setPen(QPen(blue, 1.5 * u));
    painter.drawEllipse(nodes.front().toQPointF(), 5 * u, 5 * u);
    for (std::size_t i = 1; i < nodes.size(); ++i) c.drawVertexHandle(painter, nodes[i], false, u);
    painter.restore();
}
