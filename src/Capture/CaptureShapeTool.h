#pragma once

#include "Capture/CaptureTool.h"

// The tools that span a shape from the press to the pointer: the rectangle, the ellipse, the
// spotlight (Shift makes them square or round), the mosaic and the solid cover. A rectangle, an ellipse or a cover drawn from a mark of its own kind edits that
// mark's nodes and draws over it; the mosaic, the cover and the spotlight outline the selected mark.
class CaptureShapeTool final : public CaptureTool {
public:
    CaptureShapeTool(CaptureMark::Kind kind, CaptureCanvas& canvas, CaptureToolStyles& styles) : CaptureTool(kind, canvas, styles)
    {
    }
    QString glyph() const override;
    std::optional<char> key() const override;

    bool editsNodes(const CaptureMark& mark) const override;
    bool endsOnNodeInsertion() const override;
    CaptureMark drag(Point to, const std::optional<CaptureMark>& previous) const override;
    AnnotationStyle style() const override;
    bool keepStyle(const AnnotationStyle& style) override;
    QString bracketKeysHint() const override;
    std::optional<QString> shiftKeyHint() const override;
    bool outlinesSelectedMark() const override;

protected:
    bool drawsOver(const CaptureMark& found) const override;

private:
    // Whether the shape has nodes of its own (rectangle, ellipse, cover).
    bool hasOutline() const;
    // Whether Shift makes the shape square (rectangle, ellipse, spotlight).
    bool squares() const;
};
