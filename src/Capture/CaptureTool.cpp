// What every annotation tool does unless it says otherwise, and the tools by kind.
#include "Capture/CaptureTool.h"

#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureFreehandTool.h"
#include "Capture/CaptureLetteringTools.h"
#include "Capture/CaptureLineTool.h"
#include "Capture/CapturePolygonTool.h"
#include "Capture/CaptureShapeTool.h"
#include "Shared/Localization.h"

std::unique_ptr<CaptureTool> CaptureTool::make(CaptureMark::Kind kind, CaptureCanvas& canvas, CaptureToolStyles& styles)
{
    using Kind = CaptureMark::Kind;
    switch (kind.value()) {
    case Kind::arrow:
    case Kind::line: return std::make_unique<CaptureLineTool>(kind, canvas, styles);
    case Kind::pen:
    case Kind::highlighter: return std::make_unique<CaptureFreehandTool>(kind, canvas, styles);
    case Kind::text: return std::make_unique<CaptureTextTool>(canvas, styles);
    case Kind::number: return std::make_unique<CaptureNumberTool>(canvas, styles);
    case Kind::polygon: return std::make_unique<CapturePolygonTool>(canvas, styles);
    case Kind::rectangle:
    case Kind::ellipse:
    case Kind::mosaic:
    case Kind::cover:
    case Kind::spotlight: break;
    }
    return std::make_unique<CaptureShapeTool>(kind, canvas, styles);
}

bool CaptureTool::keepStyle(const AnnotationStyle& style)
{
    const auto* stroke = std::get_if<AnnotationStroke>(&style.value());
    if (!stroke) return false;
    styles().drawingStroke = *stroke;
    return true;
}

void CaptureTool::press(const Press& press)
{
    std::optional<int> over;
    if (press.found && drawsOver(canvas().annotations.marks[std::size_t(*press.found)])) over = press.found;
    canvas().drag = CaptureCanvas::Drag{CaptureCanvas::Drag::Mark{m_kind, over}};
    canvas().finishPress();
}

CaptureMark CaptureTool::spanningMark(Point end) const
{
    using Kind = CaptureMark::Kind;
    const CaptureCanvas& c = canvas();
    CaptureMark m;
    m.kind = m_kind;
    m.start = c.start;
    m.end = end;
    m.stroke = m_kind.usesStroke() ? m_styles.drawingStroke : AnnotationStroke{};
    m.fillColor = m_kind == Kind::cover ? m_styles.coverColor : AnnotationColor::black;
    m.mosaicStyle = m_styles.mosaicStyle;
    m.spotlightStyle = m_styles.spotlightStyle;
    return m;
}

CaptureMark CaptureTool::drag(Point to, const std::optional<CaptureMark>& /*previous*/) const
{
    return spanningMark(CaptureLineShape::point(to, canvas().start, *canvas().selection(), false));
}

std::optional<CaptureMark> CaptureTool::release(const CaptureMark& draft) const
{
    if (draft.start == draft.end) return std::nullopt;
    return draft;
}

QString CaptureTool::bracketKeysHint() const { return L("调整线宽"); }

void CaptureTool::drawPreview(QPainter& painter, const CaptureMark& draft) const { draft.draw(painter, &canvas().photo); }
