#include "Capture/CaptureShapeTool.h"

#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureSelectionGeometry.h"
#include "Shared/Localization.h"

using Kind = CaptureMark::Kind;

bool CaptureShapeTool::hasOutline() const
{
    return kind() == Kind::rectangle || kind() == Kind::ellipse || kind() == Kind::cover;
}

bool CaptureShapeTool::squares() const
{
    return kind() == Kind::rectangle || kind() == Kind::ellipse || kind() == Kind::spotlight;
}

QString CaptureShapeTool::glyph() const
{
    switch (kind().value()) {
    case Kind::ellipse: return QStringLiteral("oval");
    case Kind::mosaic: return QStringLiteral("checkerboard.rectangle");
    case Kind::cover: return QStringLiteral("rectangle.fill");
    case Kind::spotlight: return QStringLiteral("lightbulb.max");
    default: return QStringLiteral("rectangle");
    }
}

std::optional<char> CaptureShapeTool::key() const
{
    switch (kind().value()) {
    case Kind::ellipse: return '2';
    case Kind::mosaic: return '9';
    case Kind::cover: return std::nullopt;
    case Kind::spotlight: return '0';
    default: return '1';
    }
}

bool CaptureShapeTool::editsNodes(const CaptureMark& /*mark*/) const { return hasOutline(); }

bool CaptureShapeTool::endsOnNodeInsertion() const { return hasOutline(); }

bool CaptureShapeTool::drawsOver(const CaptureMark& found) const { return hasOutline() && found.kind == kind(); }

CaptureMark CaptureShapeTool::drag(Point to, const std::optional<CaptureMark>& previous) const
{
    const CaptureCanvas& c = canvas();
    if (c.snapAngles && squares()) return spanningMark(CaptureSelectionGeometry::squareEnd(c.start, to, *c.selection()));
    return CaptureTool::drag(to, previous);
}

AnnotationStyle CaptureShapeTool::style() const
{
    const CaptureToolStyles& s = styles();
    switch (kind().value()) {
    case Kind::mosaic: return AnnotationStyle::mosaic(s.mosaicStyle);
    case Kind::cover: return AnnotationStyle::fill(s.coverColor);
    case Kind::spotlight: return AnnotationStyle::spotlight(s.spotlightStyle);
    default: return AnnotationStyle::stroke(s.drawingStroke);
    }
}

bool CaptureShapeTool::keepStyle(const AnnotationStyle& style)
{
    // The cover keeps its fill, the mosaic and the spotlight their styles (one for every mark of
    // their kind).
    if (const auto* fill = std::get_if<AnnotationColor>(&style.value())) {
        if (kind() != Kind::cover) return false;
        styles().coverColor = *fill;
        return true;
    }
    if (const auto* mosaic = std::get_if<AnnotationMosaicStyle>(&style.value())) {
        if (kind() != Kind::mosaic) return false;
        styles().mosaicStyle = *mosaic;
        return true;
    }
    if (const auto* spotlight = std::get_if<AnnotationSpotlightStyle>(&style.value())) {
        if (kind() != Kind::spotlight) return false;
        styles().spotlightStyle = *spotlight;
        return true;
    }
    return CaptureTool::keepStyle(style);
}

QString CaptureShapeTool::bracketKeysHint() const
{
    if (kind() == Kind::mosaic) return L("调整打码强度");
    if (kind() == Kind::spotlight) return L("调整遮罩深浅");
    return CaptureTool::bracketKeysHint();
}

std::optional<QString> CaptureShapeTool::shiftKeyHint() const
{
    if (squares()) return L("正方 / 正圆");
    return std::nullopt;
}

bool CaptureShapeTool::outlinesSelectedMark() const
{
    return kind() == Kind::mosaic || kind() == Kind::cover || kind() == Kind::spotlight;
}
