#pragma once

#include "Capture/CaptureTool.h"

// The text tool: a press opens a text box there (or the text mark under it) for typing.
class CaptureTextTool final : public CaptureTool {
public:
    CaptureTextTool(CaptureCanvas& canvas, CaptureToolStyles& styles) : CaptureTool(CaptureMark::Kind::text, canvas, styles) { }
    QString glyph() const override { return QStringLiteral("text.cursor"); }
    std::optional<char> key() const override { return '7'; }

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
    CaptureNumberTool(CaptureCanvas& canvas, CaptureToolStyles& styles) : CaptureTool(CaptureMark::Kind::number, canvas, styles)
    {
    }
    QString glyph() const override { return QStringLiteral("1.circle"); }
    std::optional<char> key() const override { return '8'; }

    void press(const Press& press) override;
    AnnotationStyle style() const override;
    bool keepStyle(const AnnotationStyle& style) override;
    QString bracketKeysHint() const override;
};
