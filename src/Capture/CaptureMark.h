#pragma once

#include "Base/Geometry.h"
#include "Capture/AnnotationStyle.h"
#include "Capture/CaptureLineShape.h"
#include "Capture/CapturePolygon.h"

#include <QPainterPath>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// One annotation on a captured image: the tool that made it, its geometry and its style, in points
// of the photo (origin at the bottom left, y upwards). Every mark carries all sixteen fields; each
// kind reads only some of them, and the others take part in equality as they are. A mark made
// without arguments is a rectangle with both points at the origin and otherwise a fresh mark: an
// empty text, number 0, no polygon or freehand points, no lettering style, a red medium stroke,
// black fill, pixelate at medium level, a medium spotlight shade, no line style, no line shape, no
// fixed text width, and a left-aligned, regular text with a background.
class QPainter;
struct CaptureImage;

struct CaptureMark {
    // The tool that made a mark; the first seven are drawn with the stroke.
    class Kind {
    public:
        enum Case { arrow, line, rectangle, ellipse, pen, highlighter, polygon, mosaic, cover, spotlight, text, number };

        constexpr Kind(Case c = arrow) : m_case(c) { }
        static constexpr std::array<Case, 12> allCases{arrow,   line,   rectangle, ellipse,   pen,  highlighter,
                                                       polygon, mosaic, cover,     spotlight, text, number};

        constexpr Case value() const { return m_case; }
        constexpr bool operator==(const Kind&) const = default;

        // The localised tool name: "箭头", "直线", "矩形", "椭圆", "画笔", "荧光笔", "锚点标注",
        // "马赛克", "实心遮挡", "聚光灯", "文字标注", "步骤序号".
        QString title() const;
        // Arrow to polygon.
        bool usesStroke() const { return m_case <= polygon; }

    private:
        Case m_case;
    };

    Kind kind = Kind::rectangle;
    // The first corner or end; the top-left corner of a text box; the centre of a number badge.
    Point start;
    // The opposite corner or end; of a text mark only x counts (the right edge of its layout width).
    Point end;
    QString text;
    int number = 0;
    // The outline of a polygon mark, or the area a cover mark hides.
    std::optional<CapturePolygon> polygon;
    // The sampled points of a pen or highlighter stroke.
    std::vector<Point> freehandPoints;
    AnnotationStroke stroke;
    // Absent: the kind's default (black for text, red for a number, both regular).
    std::optional<AnnotationLettering> letteringStyle;
    AnnotationColor fillColor = AnnotationColor::black;
    AnnotationMosaicStyle mosaicStyle;
    AnnotationSpotlightStyle spotlightStyle;
    // Absent: the kind's default (an end head for an arrow, no head for a line).
    std::optional<AnnotationLineStyle> customLineStyle;
    // Absent: a straight line from `start` to `end`.
    std::optional<CaptureLineShape> lineShape;
    // The user set the width of the text box, which then keeps the full layout width.
    bool hasFixedTextWidth = false;
    AnnotationTextFormat textFormat;

    bool operator==(const CaptureMark&) const = default;

    // The style the mark carries, as the toolbar shows it: the stroke for the stroked kinds, the
    // mosaic, fill or spotlight style, and the lettering (with the text format for a text mark).
    // Present for every kind.
    std::optional<AnnotationStyle> style() const;

    // One arrow head: the middle of its back edge (where a shortened line ends), its outline
    // (back corner, tip, other back corner) and the distance from base to tip.
    struct ArrowGeometry {
        Point base;
        QPainterPath path;
        double length = 0;
    };
    struct ArrowHeads {
        std::optional<ArrowGeometry> start;
        std::optional<ArrowGeometry> end;
    };

    // Drawing and geometry. Lengths are in points of the photo (y up). The painter's transform maps
    // those points onto the device; each drawing saves and restores the painter's state.

    // Paints the mark; a mosaic reduces the pixels of `backdrop` (none: a grey placeholder).
    // Spotlights paint nothing here (see `drawSpotlights`).
    void draw(QPainter& painter, const CaptureImage* backdrop) const;
    // The geometric extent; the null rectangle for a polygon mark without a polygon.
    Rect bounds() const;
    // The bounds grown by the stroke (and the arrow heads): the area to repaint when it changes.
    Rect selectionBounds() const;
    // Whether a point touches the mark.
    bool hit(Point p) const;
    // A copy moved by an offset; a mark with a polygon follows the moved polygon's box.
    CaptureMark translated(double dx, double dy) const;
    // A copy with a new polygon, `start` and `end` at the corners of its box.
    CaptureMark replacingPolygon(const CapturePolygon& with) const;

    // The nodes of a line or arrow: the ends and the polyline's interior nodes, or the curve's
    // segment ends (segment starts when closed).
    std::vector<Point> lineNodes() const;
    // The path stroked between `from` and `to` (the ends, possibly pulled back for the heads).
    QPainterPath linePath(Point from, Point to) const;
    // The path of a pen or highlighter stroke: `start`–`end` with fewer than two points.
    QPainterPath freehandPath() const;
    ArrowHeads arrowHeads() const;
    // None when tip and opposite coincide.
    std::optional<ArrowGeometry> arrowHead(Point tip, Point opposite) const;
    // The farthest node along the straight run from node `index` in the direction of `step`.
    static Point tangentGuide(const std::vector<Point>& nodes, int index, int step);

    // The rectangle spanned by `start` and `end`.
    Rect markRect() const;
    // The head style the drawing uses: the custom style's head, filled without one.
    AnnotationLineStyle::Head headStyle() const;

    // Node editing: reshaping an outline by its nodes. Every edit returns a new mark (or none, or
    // this mark unchanged, where the edit cannot apply) and leaves this mark as it is; an index
    // outside the handle or node list is such an edit. Points are compared exactly.

    // The handles of a line or arrow: its nodes (`lineNodes`), then for a curve each segment's
    // first and second control. A handle k at or beyond the node count N addresses segment
    // (k − N) / 2: its first control when k − N is even, its second when odd.
    std::vector<Point> lineHandles() const;

    // Where the outline passes nearest a point: the segment (or curve piece) `index`, the point on
    // it, its distance and its place along it (0 at its start, 1 at its end).
    struct SegmentHit {
        int index = 0;
        Point point;
        double distance = 0;
        double fraction = 0;
        bool operator==(const SegmentHit&) const = default;
    };
    // The outline segment nearest `to` within `within` (inclusive); of equally near ones the later.
    // A straight piece answers only strictly between its ends; a curve piece of an ellipse also at
    // its ends. None for a mark without an editable outline.
    std::optional<SegmentHit> nearestEditableSegment(Point to, double within) const;

    // A node added where `on` hit the outline: a curve piece is split there; a straight piece gets
    // the point as a new node after its first one. A rectangle becomes a polygon mark and an
    // ellipse a closed curved line (an ellipse hit at an arc's end only changes kind). None when
    // the point is a node already or the outline would be invalid.
    std::optional<CaptureMark> insertingNode(const SegmentHit& on) const;

    // Node `at` removed: a polygon's vertex, or a line's node (the neighbouring curve pieces are
    // joined). None when too few nodes would remain (two for an open line, three for a closed
    // polyline or a polygon, two pieces for an open curve and four for a closed one).
    std::optional<CaptureMark> removingNode(int at) const;

    // Handle `handle` of a line or arrow dragged to `to`, placed within `bounds` from the previous
    // node (node 1 for node 0) with 15° steps when `snap` is set. Moving a curve's node carries the
    // controls beside it along. Unchanged when the handle would not move, would land on its
    // neighbour, or the outline would be invalid.
    CaptureMark reshapedLine(int handle, Point to, const Rect& bounds, bool snap) const;

private:
    // The corner list of an outline that is not a curve.
    struct SegmentNodes {
        std::vector<Point> nodes;
        bool closed = false;
    };
    struct EditableCurves {
        std::vector<CaptureBezierSegment> segments;
        bool closed = false;
    };
    // A polygon's vertices (for kinds other than lines and arrows), a line's nodes, or a rectangle's
    // or cover's corners (minX minY, maxX minY, maxX maxY, minX maxY); none otherwise.
    std::optional<SegmentNodes> segmentNodes() const;
    // An ellipse's arcs, or a curved line's segments; none otherwise.
    std::optional<EditableCurves> editableCurves() const;
    // The mark rebuilt on a new node list; none when that is no valid outline.
    std::optional<CaptureMark> replacingNodes(const std::vector<Point>& nodes) const;
    // The mark rebuilt on a new segment list (this mark for an empty list).
    CaptureMark replacingCurve(const std::vector<CaptureBezierSegment>& segments) const;
    CaptureMark reshapedCurve(const CaptureLineShape::Curve& curve, int handle, Point to, const Rect& bounds, bool snap) const;
};

template <>
struct std::hash<CaptureMark::Kind> : AnnotationCaseHash<CaptureMark::Kind> {
};
