#include "Capture/CapturePolygonTool.h"

#include "Capture/CaptureCanvas.h"

std::optional<CaptureMark> CapturePolygonTool::closingOutline(const CapturePolygon& outline) const
{
    const QRectF box = outline.path().boundingRect();
    CaptureMark m;
    m.kind = CaptureMark::Kind::polygon;
    m.polygon = outline;
    m.start = {box.left(), box.top()};
    m.end = {box.right(), box.bottom()};
    m.stroke = styles().drawingStroke;
    return m;
}

AnnotationStyle CapturePolygonTool::style() const { return AnnotationStyle::stroke(styles().drawingStroke); }
