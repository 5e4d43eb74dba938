#include "Capture/CaptureLetteringTools.h"

#include "Capture/CaptureCanvas.h"
#include "Shared/Localization.h"

#include <algorithm>

using Kind = CaptureMark::Kind;

bool CaptureTextTool::opensText(const CaptureMark& mark) const { return mark.kind == Kind::text; }

void CaptureTextTool::press(const Press& press)
{
    CaptureCanvas& c = canvas();
    const Rect s = *c.selection();
    const Point p = press.at;
    // At least 80 × 30 points of the box within the selection, 360 wide where it fits.
    CaptureMark box;
    box.kind = Kind::text;
    const double x = std::min(p.x, s.maxX() - std::min(80.0, s.width()));
    const double y = std::max(p.y, s.minY() + std::min(30.0, s.height()));
    box.start = {x, y};
    box.end = {std::min(x + 360, s.maxX()), y};
    box.letteringStyle = styles().textStyle;
    box.textFormat = styles().textFormat;
    c.beginText(box, std::nullopt);
}

AnnotationStyle CaptureTextTool::style() const
{
    const CaptureCanvas& c = canvas();
    if (const auto box = c.editableTextBox()) {
        if (auto boxStyle = box->style()) return *boxStyle;
    }
    return AnnotationStyle::lettering(styles().textStyle, styles().textFormat);
}

bool CaptureTextTool::keepStyle(const AnnotationStyle& style)
{
    const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&style.value());
    if (!lettering || !lettering->text) return false;
    styles().textStyle = lettering->lettering;
    styles().textFormat = *lettering->text;
    return true;
}

QString CaptureTextTool::bracketKeysHint() const { return L("调整字号"); }

void CaptureNumberTool::press(const Press& press)
{
    CaptureCanvas& c = canvas();
    if (press.found && c.annotations.marks[std::size_t(*press.found)].kind == Kind::number) {
        c.selectedMark = *press.found;
        c.drag = CaptureCanvas::Drag{
            CaptureCanvas::Drag::MoveMark{*press.found, c.annotations.marks[std::size_t(*press.found)], std::nullopt}};
        c.finishPress();
        return;
    }
    CaptureMark badge;
    badge.kind = Kind::number;
    badge.start = press.at;
    badge.end = press.at;
    badge.number = c.annotations.nextNumber();
    badge.letteringStyle = styles().numberStyle;
    const CaptureMark placed = c.fitAnnotation(badge);
    c.annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(placed); });
    if (!c.annotations.marks.empty()) c.selectedMark = int(c.annotations.marks.size()) - 1;
    c.finishPress();
}

AnnotationStyle CaptureNumberTool::style() const { return AnnotationStyle::lettering(styles().numberStyle, std::nullopt); }

bool CaptureNumberTool::keepStyle(const AnnotationStyle& style)
{
    const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&style.value());
    if (!lettering) return false;
    styles().numberStyle = lettering->lettering;
    return true;
}

QString CaptureNumberTool::bracketKeysHint() const { return L("调整字号"); }
