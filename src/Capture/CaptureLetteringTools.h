#pragma once

#include "Capture/CaptureTool.h"

// The text tool: a press opens a text box there (or the text mark under it) for typing.
class CaptureTextTool final : public CaptureTool {
public:
    explicit CaptureTextTool(CaptureCanvas& canvas) : CaptureTool(CaptureMark::Kind::text, canvas) { }

    bool opensText(const CaptureMark& mark) const override;
    void press(const Press& press) override;
    // The selected text box's style, else the style a new box takes.
    AnnotationStyle style() const override;
    bool keepStyle(const AnnotationStyle& style) override;
    Qt::CursorShape cursor() const override { return Qt::IBeamCursor; }
    QString bracketKeysHint() const override;
};

// The step numbers: a press places the next number there, or takes hold of the number under it.
class CaptureNumberTool final : public CaptureTool {
public:
    explicit CaptureNumberTool(CaptureCanvas& canvas) : CaptureTool(CaptureMark::Kind::number, canvas) { }

    void press(const Press& press) override;
    AnnotationStyle style() const override;
    bool keepStyle(const AnnotationStyle& style) override;
    QString bracketKeysHint() const override;
};
