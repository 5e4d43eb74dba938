// The toolbar's commands and style changes, and stepping the active style by one notch.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureTool.h"

#include "Capture/AnnotationTextInput.h"

#include <algorithm>

namespace {

using Command = CaptureToolbar::Action::Command;

template <typename Case, std::size_t N>
std::optional<Case> steppedCase(const std::array<Case, N>& all, Case current, int step)
{
    const auto at = std::find(all.begin(), all.end(), current);
    if (at == all.end()) return std::nullopt;
    const int index = std::clamp(int(at - all.begin()) + step, 0, int(N) - 1);
    if (all[std::size_t(index)] == current) return std::nullopt;
    return all[std::size_t(index)];
}

bool isStrokedKind(CaptureMark::Kind k) { return k.usesStroke(); }

}  // namespace

void CaptureCanvas::perform(const CaptureToolbar::Action& action)
{
    using Kind = CaptureMark::Kind;
    // 1–2.
    stopDirectionRepeat();
    if (action.command == Command::cancel && editingMark && editingMark->kind == Kind::number) {
        finishText(false);
    } else if (!finishText(true)) {
        return;
    }
    // 3. A polyline being placed.
    if (!polylineNodes.empty()) {
        switch (action.command) {
        case Command::redo:
        case Command::scroll: return;
        case Command::cancel:
            polylineNodes.clear();
            refresh();
            return;
        case Command::undo:
            polylineNodes.pop_back();
            refresh();
            return;
        default: finishPolyline(false); break;
        }
    }
    // 4. A polygon mark being placed.
    if (isPlacingPolygonMark()) {
        switch (action.command) {
        case Command::redo:
        case Command::scroll:
        case Command::pin:
        case Command::save:
        case Command::copy: return;
        case Command::cancel:
            endAnchors();
            refresh();
            return;
        case Command::undo: removeLastAnchor(); return;
        default:
            if (action.command == Command::tool && action.kind == Kind::polygon) {
                endAnchors();
                refresh();
                return;
            }
            endAnchors();
            break;
        }
    }
    // 5. The command.
    const auto refreshAndFocus = [this] {
        refresh();
        setFocus(Qt::OtherFocusReason);
    };
    switch (action.command) {
    case Command::tool:
        if (action.kind == Kind::polygon) {
            if (isDocument || mode != CaptureMode::image || !m_selection || drag) return;
            stopRedaction();
            selectedMark.reset();
            selectedAnchor.reset();
            tool = Kind::polygon;
            anchorPoints = std::vector<Point>{};
            anchorPointer.reset();
            if (onPolygonMarkPlacementChanged) onPolygonMarkPlacementChanged(true);
        } else {
            stopRedaction();
            selectedAnchor.reset();
            if (tool == action.kind)
                tool.reset();
            else
                tool = action.kind;
        }
        refreshAndFocus();
        return;
    case Command::select:
        stopRedaction();
        tool.reset();
        refreshAndFocus();
        return;
    case Command::anchors:
        if (onChooseAnchorMode)
            onChooseAnchorMode();
        else
            beginAnchors();
        return;
    case Command::style:
    case Command::lineEnds:
    case Command::arrowHead: return;
    case Command::ocr:
        if (onCopyText) onCopyText();
        return;
    case Command::redact:
        toggleRedaction();
        refreshAndFocus();
        return;
    case Command::undo:
    case Command::redo: {
        const auto restored = action.command == Command::undo ? annotations.undo() : annotations.redo();
        if (restored) setSelectionPolygon(*restored);
        selectedAnchor.reset();
        selectedMark.reset();
        refreshAndFocus();
        return;
    }
    case Command::scroll:
        if (canScroll() && onScrollCapture) onScrollCapture();
        return;
    case Command::pin:
        if (onPin) onPin();
        return;
    case Command::save:
        if (onSave) onSave(false);
        return;
    case Command::cancel:
        if (onCancel) onCancel();
        return;
    case Command::copy:
        if (onCopy) onCopy();
        return;
    }
}

void CaptureCanvas::changeAnnotationStyle(const AnnotationStyle& style)
{
    using Kind = CaptureMark::Kind;
    if (drag) return;
    const auto active = activeAnnotationStyle();
    if (!active) return;
    const auto focusAfter = [this] {
        refresh();
        if (textInput)
            textInput->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    };
    const auto selected = selectedAnnotation();
    if (const auto* stroke = std::get_if<AnnotationStroke>(&style.value())) {
        // The chosen tool keeps it, else the tool of the selected mark's kind; a tool that draws no
        // stroke leaves it to the stroke the others share (the pen's).
        CaptureTool& keeper = tool ? *activeTool() : toolFor(selected ? selected->kind : Kind::pen);
        if (!keeper.keepStyle(style)) toolFor(Kind::pen).keepStyle(style);
        if (!tool && selected && isStrokedKind(selected->kind) && selectedMark) {
            const int i = *selectedMark;
            annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(i)].stroke = *stroke; });
        }
        focusAfter();
        return;
    }
    if (const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&style.value())) {
        if (*active == style) return;
        const auto applyAlignment = [&](CaptureMark& m, const QString& text) {
            if (!lettering->text) return;
            if (!(lettering->text->alignment == m.textFormat.alignment) && !m.hasFixedTextWidth && !text.isEmpty()) {
                m.end.x = m.bounds().maxX();
                m.hasFixedTextWidth = true;
            }
            m.textFormat = *lettering->text;
        };
        if (textInput && editingMark) {
            CaptureMark m = *editingMark;
            const QString text = m.kind == Kind::text ? textInput->toPlainText() : m.text;
            applyAlignment(m, text);
            m.letteringStyle = lettering->lettering;
            editingMark = m;
            // A new text box keeps its style for the next one.
            if (!editingIndex) toolFor(Kind::text).keepStyle(style);
            updateTextAppearance(*textInput, m);
            fitTextInput();
        } else {
            auto target = editableTextBox();
            if (!target) target = selected;
            if (target && (target->kind == Kind::text || target->kind == Kind::number) && selectedMark) {
                CaptureMark m = *target;
                applyAlignment(m, m.text);
                m.letteringStyle = lettering->lettering;
                m = fitAnnotation(m);
                const int i = *selectedMark;
                annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(i)] = m; });
            } else if (tool) {
                activeTool()->keepStyle(style);
            }
        }
        focusAfter();
        return;
    }
    if (const auto* fill = std::get_if<AnnotationColor>(&style.value())) {
        const bool kept = tool && activeTool()->keepStyle(style);
        if (!kept && selected && selected->kind == Kind::cover && selectedMark) {
            const int i = *selectedMark;
            annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(i)].fillColor = *fill; });
        }
        focusAfter();
        return;
    }
    if (const auto* mosaic = std::get_if<AnnotationMosaicStyle>(&style.value())) {
        toolFor(Kind::mosaic).keepStyle(style);
        if (selected && selected->kind == Kind::mosaic && selectedMark) {
            const int i = *selectedMark;
            annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(i)].mosaicStyle = *mosaic; });
        }
        focusAfter();
        return;
    }
    if (const auto* spotlight = std::get_if<AnnotationSpotlightStyle>(&style.value())) {
        toolFor(Kind::spotlight).keepStyle(style);
        const bool any = std::any_of(annotations.marks.begin(), annotations.marks.end(),
                                     [](const CaptureMark& m) { return m.kind == Kind::spotlight; });
        if (any)
            annotations.change([&](std::vector<CaptureMark>& marks) {
                for (CaptureMark& m : marks)
                    if (m.kind == Kind::spotlight) m.spotlightStyle = *spotlight;
            });
        focusAfter();
        return;
    }
}

void CaptureCanvas::changeLineStyle(const AnnotationLineStyle& style)
{
    using Kind = CaptureMark::Kind;
    if (drag) return;
    if (const auto active = activeLineStyle(); active && *active == style) return;
    if (CaptureTool* t = activeTool(); t && t->keepLineStyle(style)) {
        // The chosen tool draws with it from now on.
    } else if (const auto m = selectedAnnotation(); selectedMark && m && (m->kind == Kind::arrow || m->kind == Kind::line)) {
        const int i = *selectedMark;
        annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(i)].customLineStyle = style; });
    } else {
        return;
    }
    refresh();
    setFocus(Qt::OtherFocusReason);
}

void CaptureCanvas::changeLineMode(AnnotationLineMode lineModeIn)
{
    if (drag) return;
    CaptureTool* t = activeTool();
    if (t && t->lineMode() == lineModeIn) return;
    finishPolyline(false);
    if (!t || !t->keepLineMode(lineModeIn)) return;
    selectedMark.reset();
    selectedAnchor.reset();
    refresh();
    setFocus(Qt::OtherFocusReason);
}

void CaptureCanvas::stepActiveStyle(int step)
{
    const auto active = activeAnnotationStyle();
    if (!active) return;
    std::optional<AnnotationStyle> next;
    if (const auto* stroke = std::get_if<AnnotationStroke>(&active->value())) {
        if (const auto w = steppedCase(AnnotationStroke::Width::allCases, stroke->width.value(), step))
            next = AnnotationStyle::stroke(AnnotationStroke{stroke->color, *w});
    } else if (const auto* lettering = std::get_if<AnnotationStyle::Lettering>(&active->value())) {
        if (const auto s = steppedCase(AnnotationLettering::Size::allCases, lettering->lettering.size.value(), step))
            next = AnnotationStyle::lettering(AnnotationLettering{lettering->lettering.color, *s}, lettering->text);
    } else if (const auto* mosaic = std::get_if<AnnotationMosaicStyle>(&active->value())) {
        if (const auto l = steppedCase(AnnotationMosaicStyle::Level::allCases, mosaic->level.value(), step))
            next = AnnotationStyle::mosaic(AnnotationMosaicStyle{mosaic->mode, *l});
    } else if (const auto* spotlight = std::get_if<AnnotationSpotlightStyle>(&active->value())) {
        if (const auto s = steppedCase(AnnotationSpotlightStyle::Shade::allCases, spotlight->shade.value(), step))
            next = AnnotationStyle::spotlight(AnnotationSpotlightStyle{*s});
    }
    if (!next) return;
    changeAnnotationStyle(*next);
    if (const auto title = next->sizeTitle()) showNotice(*title);
}
