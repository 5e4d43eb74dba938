#pragma once

#include "Capture/CaptureTool.h"

// The arrow and the line: straight (Shift snaps to 15° steps), curved, or for the line a polyline
// placed click by click (its nodes are the canvas's `polylineNodes`, which key and toolbar commands
// also change). A tool takes only the marks of its own kind whose shape its line mode
// draws; a straight line drawn from such a mark draws over it, and a polyline or curve mode keeps
// a mark found under the press (the press grabs it).
class CaptureLineTool final : public CaptureTool {
public:
    CaptureLineTool(CaptureMark::Kind kind, CaptureCanvas& canvas, CaptureToolStyles& styles) : CaptureTool(kind, canvas, styles)
    {
    }
    QString glyph() const override;
    std::optional<char> key() const override { return kind() == CaptureMark::Kind::arrow ? '3' : '4'; }

    bool picks(const CaptureMark& mark) const override;
    bool editsNodes(const CaptureMark& mark) const override;
    bool keeps(const CaptureMark& found) const override;
    void press(const Press& press) override;
    CaptureMark drag(Point to, const std::optional<CaptureMark>& previous) const override;
    AnnotationStyle style() const override;
    std::optional<AnnotationLineStyle> lineStyle() const override;
    std::optional<AnnotationLineMode> lineMode() const override { return mode(); }
    bool allowsPolyline() const override;
    bool keepLineStyle(const AnnotationLineStyle& style) override;
    bool keepLineMode(AnnotationLineMode mode) override;
    std::optional<QString> shiftKeyHint() const override;

    // Whether the tool's line mode draws a line of this shape.
    static bool modeAccepts(AnnotationLineMode mode, const CaptureMark& mark);

    // --- The polyline ----------------------------------------------------------------------------
    // Where a click at `at` adds a node (none: outside the selection or on the last node).
    std::optional<Point> polylinePoint(Point at) const;
    // Whether a click at `at` closes the polyline on its first node.
    bool canClosePolyline(Point at) const;
    // A click: closes the polyline, or adds a node (a double click then finishes it).
    void addPolylineNode(Point at, int clicks);
    // The line through `nodes`; none for fewer than two.
    std::optional<CaptureMark> polylineMark(const std::vector<Point>& nodes, bool closed) const;
    // Makes the mark of the nodes placed (if they are enough) and ends the placement.
    void finishPolyline(bool closed);
    // The polyline placed so far, to the pointer, with its nodes' handles.
    void drawPolyline(QPainter& painter) const;

protected:
    bool drawsOver(const CaptureMark& found) const override;

private:
    // The canvas's line mode of this tool.
    AnnotationLineMode mode() const;
};
