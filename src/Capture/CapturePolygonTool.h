#pragma once

#include "Capture/CaptureTool.h"

// The polygon mark: its outline is placed click by click within the selection (the canvas's
// anchors, shared with the polygon selection), and closing the outline makes the mark.
class CapturePolygonTool final : public CaptureTool {
public:
    CapturePolygonTool(CaptureCanvas& canvas, CaptureToolStyles& styles) : CaptureTool(CaptureMark::Kind::polygon, canvas, styles)
    {
    }
    QString glyph() const override { return QStringLiteral("point.3.filled.connected.trianglepath.dotted"); }

    std::optional<CaptureMark> closingOutline(const CapturePolygon& outline) const override;
    AnnotationStyle style() const override;
};
