#include "Capture/CaptureLineTool.h"

#include "Capture/CaptureCanvas.h"
#include "Shared/Localization.h"

using Kind = CaptureMark::Kind;

bool CaptureLineTool::modeAccepts(AnnotationLineMode mode, const CaptureMark& mark)
{
    const bool curve = mark.lineShape && mark.lineShape->asCurve();
    const bool polyline = mark.lineShape && mark.lineShape->asPolyline();
    switch (mode.value()) {
    case AnnotationLineMode::straight: return !curve;
    case AnnotationLineMode::polyline: return polyline;
    case AnnotationLineMode::curve: return curve;
    }
    return false;
}

AnnotationLineMode CaptureLineTool::mode() const { return kind() == Kind::arrow ? canvas().arrowMode : canvas().lineMode; }

bool CaptureLineTool::picks(const CaptureMark& mark) const { return mark.kind == kind() && modeAccepts(mode(), mark); }

bool CaptureLineTool::editsNodes(const CaptureMark& mark) const { return modeAccepts(mode(), mark); }

bool CaptureLineTool::keeps(const CaptureMark& found) const
{
    return mode() != AnnotationLineMode::straight || (found.lineShape && found.lineShape->asPolyline());
}

bool CaptureLineTool::drawsOver(const CaptureMark& /*found*/) const { return mode() == AnnotationLineMode::straight; }

void CaptureLineTool::press(const Press& press)
{
    if (kind() == Kind::line && mode() == AnnotationLineMode::polyline) {
        canvas().addPolylineNode(press.at, press.clickCount);
        return;
    }
    CaptureTool::press(press);
}

CaptureMark CaptureLineTool::drag(Point to, const std::optional<CaptureMark>& /*previous*/) const
{
    const CaptureCanvas& c = canvas();
    const Rect s = *c.selection();
    CaptureMark m = spanningMark(CaptureLineShape::point(to, c.start, s, c.snapAngles));
    m.customLineStyle = c.activeLineStyle();
    // The curve follows the mode of the tool chosen now.
    if ((c.tool == Kind::line && c.lineMode == AnnotationLineMode::curve)
        || (c.tool == Kind::arrow && c.arrowMode == AnnotationLineMode::curve))
        m.lineShape = CaptureLineShape::curve(c.start, m.end, s);
    return m;
}

AnnotationStyle CaptureLineTool::style() const { return AnnotationStyle::stroke(canvas().drawingStroke); }

std::optional<QString> CaptureLineTool::shiftKeyHint() const { return L("吸附 15°"); }
