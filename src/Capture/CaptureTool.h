#pragma once

#include "Base/Geometry.h"
#include "Capture/AnnotationStyle.h"
#include "Capture/CaptureMark.h"
#include "Capture/CaptureToolStyles.h"

#include <QString>
#include <Qt>

#include <memory>
#include <optional>

class CaptureCanvas;
class QPainter;

// One annotation tool of the capture canvas: what a press inside the selection does while it is
// chosen, the mark a drag from the press draws, the mark the release makes, the style it draws with
// and what its keys mean, and the symbol and key of its toolbar button. The canvas owns one of each
// kind and keeps everything the tools share: the selection, hit testing, the undo history, the
// viewport, the toolbar's wiring and the styles (CaptureToolStyles) the tools draw with. A tool
// reads and writes the canvas's state through the canvas it was made for. Main thread only.
class CaptureTool {
public:
    // A press inside the selection, with the topmost mark the canvas found under it (of the marks
    // the tool `picks`).
    struct Press {
        Point at;
        int clickCount = 1;
        std::optional<int> found;
    };

    // The tool of `kind` for `canvas`, drawing with `styles`.
    static std::unique_ptr<CaptureTool> make(CaptureMark::Kind kind, CaptureCanvas& canvas, CaptureToolStyles& styles);

    CaptureTool(CaptureMark::Kind kind, CaptureCanvas& canvas, CaptureToolStyles& styles)
        : m_kind(kind), m_canvas(canvas), m_styles(styles)
    {
    }
    virtual ~CaptureTool() = default;
    CaptureTool(const CaptureTool&) = delete;
    CaptureTool& operator=(const CaptureTool&) = delete;

    CaptureMark::Kind kind() const { return m_kind; }

    // --- Toolbar button ----------------------------------------------------------------------------
    // The symbol on the tool's button.
    virtual QString glyph() const = 0;
    // The digit key that chooses the tool, named in its button's tooltip (none: no key does).
    virtual std::optional<char> key() const { return std::nullopt; }

    // --- Press ---------------------------------------------------------------------------------
    // Whether a press may find `mark` under it (the others are passed over).
    virtual bool picks(const CaptureMark& /*mark*/) const { return true; }
    // Whether a press on `mark` edits its text rather than anything else.
    virtual bool opensText(const CaptureMark& /*mark*/) const { return false; }
    // Whether the tool edits the nodes of `mark`, a mark of its own kind.
    virtual bool editsNodes(const CaptureMark& /*mark*/) const { return false; }
    // Whether the tool is put down when a double click adds a node to a mark.
    virtual bool endsOnNodeInsertion() const { return false; }
    // Whether a press keeps the mark `found` under it (the canvas grabs it) rather than drawing.
    virtual bool keeps(const CaptureMark& /*found*/) const { return false; }
    // A press inside the selection: by default a drag that draws a mark, over the mark found when
    // `drawsOver` it (a press without a drag then selects that mark).
    virtual void press(const Press& press);

    // --- Drag and release ----------------------------------------------------------------------
    // The mark a drag from the canvas's press point to `to` draws (`to` within the photo), given
    // the mark it drew at its previous step. By default a mark spanning the two points, its end
    // held in the selection.
    virtual CaptureMark drag(Point to, const std::optional<CaptureMark>& previous) const;
    // The mark the release of a drag that drew `draft` makes; none when it draws nothing.
    virtual std::optional<CaptureMark> release(const CaptureMark& draft) const;
    // The mark an outline placed click by click makes when it closes; none: the outline selects a
    // region of that shape.
    virtual std::optional<CaptureMark> closingOutline(const CapturePolygon& /*outline*/) const { return std::nullopt; }

    // --- Style, cursor, keys and drawing ---------------------------------------------------------
    // The style the tool draws with, as the toolbar shows it.
    virtual AnnotationStyle style() const = 0;
    // Keeps a style chosen in the toolbar as the one the tool draws with; whether the tool took it
    // (by default a stroke, as the one the stroked tools share).
    virtual bool keepStyle(const AnnotationStyle& style);
    // The line ends and the line mode the toolbar offers while the tool is chosen (none: it offers
    // no such control), whether its modes include the polyline, and keeping a choice of them
    // (whether the tool took it).
    virtual std::optional<AnnotationLineStyle> lineStyle() const { return std::nullopt; }
    virtual std::optional<AnnotationLineMode> lineMode() const { return std::nullopt; }
    virtual bool allowsPolyline() const { return false; }
    virtual bool keepLineStyle(const AnnotationLineStyle& /*style*/) { return false; }
    virtual bool keepLineMode(AnnotationLineMode /*mode*/) { return false; }
    // The cursor inside the selection.
    virtual Qt::CursorShape cursor() const { return Qt::CrossCursor; }
    // What [ and ] change, and what Shift does while drawing (none: nothing).
    virtual QString bracketKeysHint() const;
    virtual std::optional<QString> shiftKeyHint() const { return std::nullopt; }
    // Whether the selected mark is outlined while the tool is chosen.
    virtual bool outlinesSelectedMark() const { return false; }
    // Paints the mark a drag draws (painter in canvas points).
    virtual void drawPreview(QPainter& painter, const CaptureMark& draft) const;

protected:
    // Whether the mark `found` under a press is one a drag draws over.
    virtual bool drawsOver(const CaptureMark& /*found*/) const { return false; }
    // A mark of the tool's kind from the press point to `end`, in the canvas's styles.
    CaptureMark spanningMark(Point end) const;

    CaptureCanvas& canvas() const { return m_canvas; }
    CaptureToolStyles& styles() const { return m_styles; }

private:
    CaptureMark::Kind m_kind;
    CaptureCanvas& m_canvas;
    CaptureToolStyles& m_styles;
};
