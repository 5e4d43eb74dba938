#pragma once

#include "Capture/CaptureTool.h"

// The pen and the highlighter: a stroke sampled along the pointer's path within the selection
// (Shift draws a straight stroke in 15° steps), the highlighter in a style of its own.
class CaptureFreehandTool final : public CaptureTool {
public:
    CaptureFreehandTool(CaptureMark::Kind kind, CaptureCanvas& canvas, CaptureToolStyles& styles)
        : CaptureTool(kind, canvas, styles)
    {
    }
    QString glyph() const override;
    std::optional<char> key() const override;

    CaptureMark drag(Point to, const std::optional<CaptureMark>& previous) const override;
    AnnotationStyle style() const override;
    bool keepStyle(const AnnotationStyle& style) override;
    std::optional<QString> shiftKeyHint() const override;

private:
    const AnnotationStroke& stroke() const;
};
