#pragma once

#include "Base/Geometry.h"
#include "Base/Scheduler.h"
#include "Capture/AnnotationStyle.h"
#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureAnnotations.h"
#include "Capture/CaptureGesture.h"
#include "Capture/CaptureImage.h"
#include "Capture/CaptureKeyHintsView.h"
#include "Capture/CaptureMark.h"
#include "Capture/CapturePolygon.h"
#include "Capture/CaptureSelectionHandle.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Capture/CaptureSizePreset.h"
#include "Capture/CaptureToolbar.h"
#include "Capture/CaptureWindowSnapshot.h"
#include "Shared/CaptureMode.h"

#include <QPointer>
#include <QString>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class CaptureLoupe;
class CaptureOverlayView;
class CaptureRectangleOverlay;
class CaptureTool;
enum class CaptureColorFormat;
class QEnterEvent;
class QFocusEvent;
class QImage;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QWheelEvent;
class QPainter;

// The editor of one frozen display (or of one document image): the user selects a region and
// annotates it. Its own space is the photo in points, origin at the bottom-left corner, y up; one
// pair of conversions (`toWidget`/`fromWidget`) crosses to Qt's top-left widget pixels, scaled by
// the display scale (widget pixels per canvas point, 1 unless a host shows the canvas smaller or
// larger). Painting runs in canvas points through `canvasTransform()`. The capture session and
// the pointer and key Parts read and write the public fields directly and then call `refresh()`.
// Main thread only.
class CaptureCanvas : public QWidget {
    Q_OBJECT
public:
    // The pointer gesture in progress.
    using Drag = CaptureGesture;
    // The left or right edge of a text box.
    using TextEdge = Drag::TextEdgeCase;

    // The selected vertex, node or curve control.
    struct AnchorSelection {
        struct Region {
            int index = 0;
            bool operator==(const Region&) const = default;
        };
        struct Annotation {
            int index = 0;
            bool operator==(const Annotation&) const = default;
        };
        struct CurveControl {
            bool operator==(const CurveControl&) const = default;
        };
        std::variant<Region, Annotation, CurveControl> value;
        bool operator==(const AnchorSelection&) const = default;
    };

    // Assisted redaction: a scan running, its findings (view points), or a failure.
    struct Redaction {
        struct Scanning {
            QUuid token;
            bool operator==(const Scanning&) const = default;
        };
        struct Ready {
            std::vector<Rect> rects;
            bool operator==(const Ready&) const = default;
        };
        struct Failed {
            bool operator==(const Failed&) const = default;
        };
        std::variant<Scanning, Ready, Failed> value;
        bool operator==(const Redaction&) const = default;
    };

    struct ParkedState {
        Rect selection;
        std::optional<CapturePolygon> polygon;
        CaptureAnnotations annotations;
    };
    struct SnapGuides {
        std::vector<double> x;
        std::vector<double> y;
    };
    struct KeyboardPointer {
        Point pixelCenter;
        Point systemPosition;
        bool operator==(const KeyboardPointer&) const = default;
    };
    struct HeldDirection {
        std::uint16_t key = 0;
        std::uint64_t modifiers = 0;
        double startsAt = 0;
        std::optional<CapturePolygon> originalPolygon;
    };

    // The redaction detector: the image to scan, the time-out and the cancel test; the rectangles
    // found (pixels of that image, lower-left origin), none when the scan failed. May throw.
    using RedactionDetector = std::function<std::optional<std::vector<std::array<double, 4>>>(const QImage&, Duration,
                                                                                              const std::function<bool()>&)>;
    // Replaces the detector for every canvas (none: the content extractor's worker); for tests.
    static void setRedactionDetectorForTesting(RedactionDetector detector);

    // The eight unit positions of the selection's handles.
    static const std::array<Point, 8> handles;

    CaptureCanvas(CaptureImage photo, CaptureMode mode, const std::vector<Rect>& windowRects,
                  std::vector<CaptureWindowTarget> windowTargets, std::optional<CaptureAnnotations> document, bool canRestore,
                  std::optional<double> keyboardCursorScale, QWidget* parent = nullptr);
    ~CaptureCanvas() override;

    // --- Coordinates ---------------------------------------------------------------------------
    // Widget pixels per canvas point (1 by default).
    double displayScale() const { return m_displayScale; }
    void setDisplayScale(double scale);
    QPointF toWidget(Point p) const;
    Point fromWidget(QPointF p) const;
    QRectF toWidget(const Rect& r) const;
    Rect fromWidget(const QRectF& r) const;
    // Canvas points onto widget pixels (y flipped), for painting.
    QTransform canvasTransform() const;
    Rect bounds() const { return Rect(0, 0, photo.size.width, photo.size.height); }
    // The handle unit u: one window pixel in canvas points in document mode, 1 in capture mode.
    double handleUnit() const { return isDocument ? 1 / m_displayScale : 1; }

    // --- Photo and targets ---------------------------------------------------------------------
    CaptureImage photo;
    CaptureMode mode;
    std::vector<Rect> windowRects;
    std::vector<CaptureWindowTarget> windowTargets;
    bool windowsOnly = false;
    std::map<std::uint32_t, std::vector<Rect>> discoveredControls;
    std::optional<SnapGuides> cachedSnapGuides;

    // --- Hover ---------------------------------------------------------------------------------
    std::vector<Rect> hoverChain;
    int hoverLevel = 0;
    int hoverChanges = 0;
    double wheelRemainder = 0;

    // --- Selection -----------------------------------------------------------------------------
    std::optional<ParkedState> parkedState;
    const std::optional<Rect>& selection() const { return m_selection; }
    // Assigning a different selection (or one of present and absent) stops the redaction.
    void setSelection(std::optional<Rect> selection);
    std::optional<CapturePolygon> polygon;
    std::optional<AnchorSelection> selectedAnchor;
    std::optional<std::vector<Point>> anchorPoints;
    std::optional<Point> anchorPointer;

    // --- Drawing -------------------------------------------------------------------------------
    // (The styles the tools draw with are their own: CaptureTool::style and keepStyle.)
    std::vector<Point> polylineNodes;
    bool snapAngles = false;

    // --- Chrome and size -----------------------------------------------------------------------
    bool toolbarHidden = false;
    std::optional<double> lockedAspectRatio;
    std::vector<CaptureSizePreset> sizePresets = CaptureSizePreset::defaults();
    QPointer<CaptureSizePopoverView> loadedSizePopover;
    CaptureKeyHintsView* keyHintsView = nullptr;
    bool keyHintsPermanentlyHidden = false;
    std::optional<bool> keyHintsSessionOverride;
    bool canRestoreHistory = false;
    bool hasCaptureHistory = false;

    // --- Annotation editing --------------------------------------------------------------------
    CaptureAnnotations annotations;
    bool isDocument = false;
    std::optional<int> selectedMark;
    QPointer<AnnotationTextInput> textInput;
    std::optional<CaptureMark> editingMark;
    std::optional<int> editingIndex;

    // --- Views ---------------------------------------------------------------------------------
    QLabel* dimensions = nullptr;
    // The annotation tool chosen; none: the selection and its marks are edited.
    std::optional<CaptureMark::Kind> tool;
    QPointer<CaptureToolbar> loadedToolbar;
    QLabel* hintLabel = nullptr;
    QString selectionHint;
    QWidget* noticeView = nullptr;
    QLabel* noticeLabel = nullptr;
    CaptureOverlayView* overlayView = nullptr;
    CaptureRectangleOverlay* rectangleOverlay = nullptr;
    CaptureLoupe* loupe = nullptr;

    // --- Pointer -------------------------------------------------------------------------------
    double keyboardCursorScale = 1;
    std::optional<Point> pointer;
    std::optional<KeyboardPointer> keyboardPointer;
    QWidget* keyboardCursorLayer = nullptr;
    bool hidSystemCursor = false;
    std::optional<HeldDirection> heldDirection;

    // --- Redaction -----------------------------------------------------------------------------
    std::optional<Redaction> redaction;

    // --- Gesture -------------------------------------------------------------------------------
    std::optional<Drag> drag;
    Point start;
    std::optional<CaptureMark> draft;

    // --- Callbacks -----------------------------------------------------------------------------
    std::function<void()> onChooseDisplay;
    std::function<void()> onPointerEntered;
    std::function<void()> onCopy;
    std::function<void()> onCopyText;
    std::function<void()> onCopyColor;
    std::function<bool()> canSampleDisplay;
    std::function<void(int, int)> onNudgePointer;
    std::function<void(bool)> onSave;
    std::function<void()> onPin;
    std::function<void()> onScrollCapture;
    std::function<void()> onCancel;
    std::function<void(bool)> onRestoreRegion;
    std::function<void()> onSelectionChanged;
    std::function<void()> onToggleWindowsOnly;
    std::function<void(const CaptureWindowTarget&, Point)> onProbeElement;
    std::function<void()> onChooseAnchorMode;
    std::function<void(bool)> onPolygonMarkPlacementChanged;
    std::function<void(const std::vector<CaptureSizePreset>&)> onSizePresetsChanged;
    std::function<void(bool)> onKeyHintsHiddenChanged;
    std::function<void(bool)> onStepCaptureHistory;

    // --- Tools ---------------------------------------------------------------------------------
    // The chosen tool's object (none without a tool), and the tool of a kind.
    CaptureTool* activeTool() const;
    CaptureTool& toolFor(CaptureMark::Kind kind) const;
    // A press that started a gesture ends: the chrome follows and the cursor is the press point's.
    void finishPress();

    // --- Derived state -------------------------------------------------------------------------
    std::optional<Rect> hovered() const;
    bool isPlacingPolygonMark() const;
    std::optional<CaptureMark> selectedAnnotation() const;
    std::optional<CaptureMark> editableLine() const;
    std::optional<CapturePolygon> editableSelectionPolygon() const;
    bool showsSelectionHandles() const;
    bool canScroll() const;
    std::optional<AnnotationStyle> activeAnnotationStyle() const;
    std::optional<AnnotationLineStyle> activeLineStyle() const;
    std::optional<QString> redactionStatus() const;

    // --- State and construction ----------------------------------------------------------------
    void clearSelection(bool keepingPointer, bool keepingParked, bool keepingRatioLock);
    void setSelectionPolygon(const CapturePolygon& polygon);
    // The child that takes a press at a widget point: the open size popover first; the hint, the
    // notice and the size label never (the canvas itself); else the child found, or the canvas.
    QWidget* hitTest(QPointF widgetPoint);

    // --- Refresh (drawing state into chrome) ---------------------------------------------------
    void refresh(std::optional<Rect> dirtyAnnotation = std::nullopt);
    void refreshOverlay(std::optional<Rect> dirtyAnnotation = std::nullopt);
    // The toolbar, created on first use.
    CaptureToolbar* toolbar();
    // The visible toolbar cards in canvas points.
    std::vector<Rect> toolbarCardFrames() const;

    // --- Notices, typing, key hints, loupe -----------------------------------------------------
    void showNotice(const QString& message);
    void dismissNotice();
    bool finishText(bool commit);
    void updateKeyHints(bool activelyDragging);
    std::vector<CaptureKeyHintsView::Row> currentKeyHintRows() const;
    void updateLoupe();
    std::optional<QString> colorToCopy(Point at);
    void setColorFormat(CaptureColorFormat format);

    // --- Size popover --------------------------------------------------------------------------
    CaptureSizePopoverView* sizePopover();
    void configureSizePopover(CaptureSizePopoverView* popover);
    void openSizePopover();
    void closeSizePopover(bool focusCanvas);
    void syncSizePopover();
    void setSizePresets(const std::vector<CaptureSizePreset>& presets);
    void applyPixelSize(int width, int height);

    // --- Overlay drawing (painter in canvas points) --------------------------------------------
    void drawOverlay(QPainter& painter, const Rect& dirtyRect) const;
    void drawAnchors(const std::vector<Point>& points, QPainter& painter) const;
    void drawVertexHandle(QPainter& painter, Point at, bool highlighted, double unit) const;
    void drawLineHandles(const CaptureMark& mark, QPainter& painter) const;
    void drawTextBoxHandles(const Rect& rect, QPainter& painter) const;
    std::optional<CaptureMark> editableTextBox() const;
    std::vector<Rect> redactionCandidates() const;
    void setHint(const QString& text);

    // --- Redaction -----------------------------------------------------------------------------
    void toggleRedaction();
    void finishRedaction(std::optional<std::vector<Rect>> rects, const QUuid& token);
    void stopRedaction();

    // --- Operations of the pointer and key Parts used by the core --------------------------------
    void fitTextInput();
    CaptureMark fitAnnotation(const CaptureMark& mark) const;
    void beginText(const CaptureMark& mark, std::optional<int> index);
    void textDidChange();
    void restoreRegion(const Rect& rect, const std::optional<CapturePolygon>& polygon);
    void endAnchors();
    void stopDirectionRepeat();
    void restoreSystemCursor();
    // The canvas leaves its window (hidden, reparented or destroyed).
    void viewWillMoveToWindow();
    Qt::CursorShape resizeCursor(CaptureSelectionHandle handle) const;
    void mouseExited();
    void updateTextAppearance(AnnotationTextInput& input, const CaptureMark& mark) const;

    // --- Hover chain and cursors -----------------------------------------------------------------
    void updateHoverChain(Point at, bool preserveLevel, bool triggerProbe);
    // The pointer moved to `at` (canvas points).
    void hover(Point at);
    // The cursor a press at `at` would call for.
    Qt::CursorShape cursor(Point at) const;
    void addDiscoveredControls(const std::vector<Rect>& rects, std::uint32_t windowID);
    void stepHoverLevel(int step);
    void setWindowsOnly(bool on, bool announce);

    // --- Hit tests and snap guides -------------------------------------------------------------
    std::optional<int> vertex(Point at, const std::optional<std::vector<Point>>& points) const;
    std::optional<int> annotationVertex(Point at) const;
    bool canEditNodes(const CaptureMark& mark) const;
    std::optional<CaptureMark::SegmentHit> annotationEdge(Point at, const CaptureMark& mark) const;
    std::optional<TextEdge> textEdge(Point at, const Rect& box) const;
    const SnapGuides& snapGuides();

    // --- Pointer input (canvas points; `clickCount` 2 is a double click) ------------------------
    void mouseDown(Point at, Qt::KeyboardModifiers modifiers, int clickCount);
    void mouseDragged(Point at, Qt::KeyboardModifiers modifiers);
    void mouseUp(Point at, Qt::KeyboardModifiers modifiers);
    void stepBack(bool fromRightClick);
    // One step of the gesture in progress, recomputed from its press state.
    void updateDrag(Point to);

    // --- Anchors and polylines -----------------------------------------------------------------
    void beginAnchors();
    bool canCloseAnchors(Point at) const;
    std::optional<Point> newAnchor(Point at) const;
    void closeAnchors();
    void removeLastAnchor();
    // The polyline the line tool places (see CaptureLineTool).
    bool canClosePolyline(Point at) const;
    void finishPolyline(bool closed);

    // --- Commands and styles -------------------------------------------------------------------
    void perform(const CaptureToolbar::Action& action);
    void changeAnnotationStyle(const AnnotationStyle& style);
    void changeLineStyle(const AnnotationLineStyle& style);
    void changeLineMode(AnnotationLineMode mode);
    void stepActiveStyle(int step);

    // --- Keys ----------------------------------------------------------------------------------
    // A key-down as a Mac key: virtual key code, event flags, whether it is an auto-repeat.
    struct KeyPress {
        std::uint16_t keyCode = 0;
        std::uint64_t flags = 0;
        bool isRepeat = false;
    };
    // Whether the canvas used the key.
    bool handleKey(const KeyPress& key);
    // The Shift and Option state changed (or an event carried it).
    void updateAngleSnapping(Qt::KeyboardModifiers modifiers);

    // --- Direction keys and the keyboard pointer ------------------------------------------------
    bool handleDirectionKey(const KeyPress& key, std::uint64_t modifiers);
    void moveDirection(std::uint16_t key, std::uint64_t modifiers);
    // One frame of the held key's repeat; `targetTime` is the frame's time on the host clock.
    void directionFrame(Duration targetTime);
    void nudgePointer(Point to, Point systemPosition);
    void showKeyboardCursor(Point at);

    // The number of times the canvas painted the photo in document mode (tests).
    int documentDraws() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A press or double click: the right button steps back, the left one starts a press.
    void press(QMouseEvent* event, int clickCount);
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The point of a pointer event: the keyboard pointer when the event is its echo, else the
    // event's own point (ending keyboard pointing).
    Point pointerEventPoint(QPointF widgetPoint);
    void pointerMoved(QPointF widgetPoint, Qt::KeyboardModifiers modifiers);
    void grabMark(int index, Point at);
    void restoreParkedState();
    void deleteSelectedItem();
    std::optional<KeyPress> keyPressOf(const QKeyEvent& event) const;
    void modifierKeyChanged(int qtKey, bool pressed);
    static Qt::KeyboardModifiers keyEventModifiers(const QKeyEvent& event);
    bool mainKey(const KeyPress& key, std::uint64_t modifiers);
    void updateDragMark(Point p, const Drag::Mark& gesture);
    void updateDragMoveMark(Point p, const Drag::MoveMark& gesture);
    void updateDragTextBox(Point p, const Drag::ResizeTextBox& gesture);

    void placeChild(QWidget* child, const Rect& frame) const;
    Size childSize(const QWidget* child) const;
    Rect childFrame(const QWidget* child) const;
    void styleSubviews();
    void placeToolbar(const Rect& selection, std::vector<Rect>& nodeSquares);
    void placeSizeLabel(bool toolbarShown, const std::vector<Rect>& nodeSquares);
    void placeSizePopover();
    void focusCanvas();
    void draw(QPainter& painter, const Rect& dirtyRect);
    std::optional<Rect> overlayFrame() const;

    std::optional<Rect> m_selection;
    double m_displayScale = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The tools and the state that only the canvas's own code reads (CaptureCanvasInternals.h).
    struct Internals;
    std::unique_ptr<Internals> m_in;
};
