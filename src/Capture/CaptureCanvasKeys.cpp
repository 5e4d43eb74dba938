// The canvas's keys: the dispatcher, the direction keys with their held-key repeat, and the
// keyboard pointer that the canvas draws itself.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"

#include "Capture/CaptureCursorImage.h"
#include "Platform/Cursors.h"
#include "Platform/DisplayLink.h"
#include "Platform/Event.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/QtKeyMap.h"
#include "Platform/SystemSound.h"
#include "Shared/Localization.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

namespace KeyCode {
constexpr std::uint16_t a = 0, s = 1, d = 2, f = 3, h = 4, z = 6, c = 8, w = 13, y = 16, r = 15, p = 35, l = 37;
constexpr std::uint16_t rightBracket = 30, leftBracket = 33, returnKey = 36, enter = 76, tab = 48, deleteKey = 51;
constexpr std::uint16_t escape = 53, comma = 43, slash = 44, period = 47, f1 = 122, f3 = 99, forwardDelete = 117;
}  // namespace KeyCode

constexpr std::uint64_t kNone = 0;
constexpr std::uint64_t kShift = EventFlag::shift;
constexpr std::uint64_t kCommand = EventFlag::command;
constexpr std::uint64_t kControl = EventFlag::control;

bool commandOrControl(std::uint64_t m) { return m == kCommand || m == kControl; }
bool commandOrControlShift(std::uint64_t m) { return m == (kCommand | kShift) || m == (kControl | kShift); }

// Rounds halves away from zero.
double roundPixelHalfAway(double v) { return std::round(v); }

// The keys that move the selection or the keyboard pointer: the arrow keys and WASD.
struct DirectionKey {
    int dx = 0;
    int dy = 0;
    bool arrow = false;
};
const std::map<std::uint16_t, DirectionKey> directionKeys{
    {123, {-1, 0, true}},         {124, {1, 0, true}},         {126, {0, 1, true}},         {125, {0, -1, true}},
    {KeyCode::a, {-1, 0, false}}, {KeyCode::d, {1, 0, false}}, {KeyCode::w, {0, 1, false}}, {KeyCode::s, {0, -1, false}},
};

}  // namespace

// --- The dispatcher -----------------------------------------------------------------------------

bool CaptureCanvas::handleKey(const KeyPress& key)
{
    using Command = CaptureToolbar::Action::Command;
    const auto run = [this](Command c) { perform(CaptureToolbar::Action::of(c)); };
    // 1.
    if (textInput || (loadedSizePopover && loadedSizePopover->isVisible())) return false;
    // 2.
    const std::uint64_t m = key.flags & EventFlag::modifierKeys;
    if (handleDirectionKey(key, m)) return true;
    // 3.
    if (heldDirection && heldDirection->originalPolygon) stopDirectionRepeat();
    const std::uint16_t code = key.keyCode;
    const bool isReturn = code == KeyCode::returnKey || code == KeyCode::enter;
    const bool isDelete = code == KeyCode::deleteKey || code == KeyCode::forwardDelete;
    // 4.
    if (key.isRepeat && m == kNone && isReturn) return true;
    if (key.isRepeat && m == kNone && code == KeyCode::p && !isDocument && mode == CaptureMode::image) return true;
    // 5. A polyline being placed.
    if (!polylineNodes.empty()) {
        if (isReturn && m == kNone)
            finishPolyline(false);
        else if (isDelete && m == kNone)
            run(Command::undo);
        else if (code == KeyCode::z && commandOrControl(m))
            run(Command::undo);
        else if (code == KeyCode::escape && m == kNone)
            run(Command::cancel);
        else if (code == KeyCode::c && commandOrControl(m) && !isDocument)
            run(Command::copy);
        else if (code == KeyCode::s && commandOrControl(m) && !isDocument)
            run(Command::save);
        else if (code == KeyCode::f3 && m == kNone && !isDocument)
            run(Command::pin);
        return true;
    }
    // 6. Anchors being placed.
    if (anchorPoints) {
        if (isReturn && (m == kNone || m == kShift))
            closeAnchors();
        else if (isDelete && m == kNone)
            removeLastAnchor();
        else if (code == KeyCode::z && commandOrControl(m))
            removeLastAnchor();
        else if (code == KeyCode::escape && m == kNone) {
            endAnchors();
            refresh();
        } else if (code == KeyCode::p && m == kNone && !isPlacingPolygonMark()) {
            endAnchors();
            refresh();
        }
        return true;
    }
    // 7.
    return mainKey(key, m);
}

bool CaptureCanvas::mainKey(const KeyPress& key, std::uint64_t m)
{
    using Kind = CaptureMark::Kind;
    using Command = CaptureToolbar::Action::Command;
    const auto run = [this](Command c) { perform(CaptureToolbar::Action::of(c)); };
    const std::uint16_t code = key.keyCode;
    const bool capture = !isDocument;
    const bool image = mode == CaptureMode::image;
    const bool noDrag = !drag;
    const bool selected = m_selection.has_value();
    const bool repeat = key.isRepeat;

    if ((code == KeyCode::f1 && m == kNone) || (code == KeyCode::slash && m == kShift)) {
        if (!(capture && image && noDrag)) return false;
        if (!repeat) {
            keyHintsSessionOverride = keyHintsSessionOverride ? !*keyHintsSessionOverride : keyHintsPermanentlyHidden;
            refresh();
        }
        return true;
    }
    if (code == KeyCode::f && m == kNone) {
        if (!(capture && image && noDrag)) return false;
        if (!repeat) openSizePopover();
        return true;
    }
    if (code == KeyCode::h && m == kNone) {
        if (!(capture && image && selected && noDrag)) return false;
        if (!repeat) {
            toolbarHidden = !toolbarHidden;
            showNotice(toolbarHidden ? L("已隐藏工具栏 · 按 H 恢复") : L("已显示工具栏"));
            refresh();
        }
        return true;
    }
    if ((code == KeyCode::comma || code == KeyCode::period) && (m == kNone || m == kShift)) {
        if (!(capture && image && noDrag)) return false;
        if (!repeat && onStepCaptureHistory) onStepCaptureHistory(code == KeyCode::comma);
        return true;
    }
    if (code == KeyCode::c && m == kShift) {
        if (!(capture && image && selected && noDrag)) return false;
        if (!repeat && onCopyText) onCopyText();
        return true;
    }
    // The digit keys of the main row choose the tool that names their digit as its key.
    static const std::map<std::uint16_t, char> digits{
        {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'}, {29, '0'},
    };
    if (const auto digit = digits.find(code); digit != digits.end() && m == kNone) {
        const auto& kinds = Kind::allCases;
        const auto chosen = std::find_if(kinds.begin(), kinds.end(),
                                         [&](Kind::Case k) { return toolFor(k).key() == digit->second; });
        if (chosen == kinds.end()) return false;
        if (!(selected && noDrag && image)) return false;
        perform(CaptureToolbar::Action::tool(*chosen));
        return true;
    }
    if ((code == KeyCode::rightBracket || code == KeyCode::leftBracket) && m == kNone) {
        if (!(selected && noDrag)) return false;
        stepActiveStyle(code == KeyCode::rightBracket ? 1 : -1);
        return true;
    }
    if (code == KeyCode::p && m == kNone) {
        if (!(capture && image && annotations.marks.empty() && noDrag)) return false;
        run(Command::anchors);
        return true;
    }
    if ((code == KeyCode::returnKey || code == KeyCode::enter) && m == kNone) {
        if (!m_selection) {
            if (const auto target = hovered()) {
                setSelection(*target);
                parkedState.reset();
                refresh();
                if (onSelectionChanged) onSelectionChanged();
            }
        }
        if (m_selection && noDrag && !repeat && onCopy) onCopy();
        return true;
    }
    if (code == KeyCode::tab && (m == kNone || m == kShift)) {
        if (!(capture && !selected && noDrag)) return false;
        if (!repeat) {
            if (onToggleWindowsOnly)
                onToggleWindowsOnly();
            else
                setWindowsOnly(!windowsOnly, true);
        }
        return true;
    }
    if (code == KeyCode::escape && m == kNone) {
        stepBack(false);
        return true;
    }
    if (code == KeyCode::c && m == kNone) {
        if (!(capture && image)) return false;
        if (!repeat && noDrag && onCopyColor) onCopyColor();
        return true;
    }
    if (code == KeyCode::c && commandOrControl(m)) {
        if (!capture) return false;
        if (selected && noDrag && !repeat && onCopy) onCopy();
        return true;
    }
    if (code == KeyCode::s && commandOrControl(m)) {
        if (!capture) return false;
        if (image && selected && noDrag && !repeat && onSave) onSave(false);
        return true;
    }
    if (code == KeyCode::s && commandOrControlShift(m)) {
        if (!capture) return false;
        if (image && selected && noDrag && !repeat && onSave) onSave(true);
        return true;
    }
    if (code == KeyCode::z && commandOrControl(m)) {
        if (noDrag) {
            if (!m_selection && parkedState)
                restoreParkedState();
            else
                run(Command::undo);
        }
        return true;
    }
    if (code == KeyCode::z && commandOrControlShift(m)) {
        if (noDrag) run(Command::redo);
        return true;
    }
    if (code == KeyCode::y && m == kControl) {
        if (noDrag) run(Command::redo);
        return true;
    }
    if (code == KeyCode::r && (m == kNone || m == kShift)) {
        if (!(capture && image && annotations.marks.empty() && noDrag)) return false;
        if (!repeat && onRestoreRegion) onRestoreRegion(m == kShift);
        return true;
    }
    if (code == KeyCode::l && commandOrControl(m)) {
        if (!capture) return false;
        if (canScroll() && onScrollCapture) onScrollCapture();
        return true;
    }
    if (code == KeyCode::f3 && m == kNone) {
        if (!capture) return false;
        if (image && selected && noDrag && !repeat && onPin) onPin();
        return true;
    }
    if ((code == KeyCode::deleteKey || code == KeyCode::forwardDelete) && m == kNone) {
        if (!repeat && noDrag) deleteSelectedItem();
        return true;
    }
    return false;
}

void CaptureCanvas::restoreParkedState()
{
    const ParkedState parked = *parkedState;
    parkedState.reset();
    polygon = parked.polygon;
    setSelection(parked.selection);
    annotations = parked.annotations;
    dismissNotice();
    refresh();
}

void CaptureCanvas::deleteSelectedItem()
{
    if (selectedAnchor) {
        if (const auto* region = std::get_if<AnchorSelection::Region>(&selectedAnchor->value)) {
            if (const auto P = editableSelectionPolygon()) {
                auto vertices = P->vertices();
                std::optional<CapturePolygon> next;
                if (region->index >= 0 && region->index < int(vertices.size())) {
                    vertices.erase(vertices.begin() + region->index);
                    next = CapturePolygon::make(vertices);
                }
                if (!next) {
                    HostServices::current().service<SystemSound>()->beep();
                    return;
                }
                selectedAnchor.reset();
                setSelectionPolygon(*next);
                annotations.recordPolygonChange(*P, *next);
                refresh();
                return;
            }
        }
        if (const auto* node = std::get_if<AnchorSelection::Annotation>(&selectedAnchor->value); node && selectedMark) {
            auto mark = selectedAnnotation();
            if (!mark) mark = editableLine();
            if (mark) {
                const auto next = mark->removingNode(node->index);
                if (!next) {
                    HostServices::current().service<SystemSound>()->beep();
                    return;
                }
                selectedAnchor.reset();
                const int i = *selectedMark;
                annotations.change([&](std::vector<CaptureMark>& marks) { marks[std::size_t(i)] = *next; });
                refresh();
                return;
            }
        }
    }
    if (selectedMark && *selectedMark >= 0 && *selectedMark < int(annotations.marks.size())) {
        annotations.removeMark(*selectedMark);
        selectedMark.reset();
        refresh();
    }
}

void CaptureCanvas::updateAngleSnapping(Qt::KeyboardModifiers modifiers)
{
    const bool snap = modifiers & Qt::ShiftModifier;
    const bool option = modifiers & Qt::AltModifier;
    if (snap == snapAngles && option == m_in->optionHeld) return;
    snapAngles = snap;
    m_in->optionHeld = option;
    if (pointer && drag)
        updateDrag(*pointer);
    else if (anchorPoints || !polylineNodes.empty())
        refreshOverlay();
}

// --- Direction keys -----------------------------------------------------------------------------

bool CaptureCanvas::handleDirectionKey(const KeyPress& key, std::uint64_t m)
{
    if (isDocument || (m & ~kShift) != 0) return false;
    const auto found = directionKeys.find(key.keyCode);
    if (found == directionKeys.end()) return false;
    const bool selectionMove = found->second.arrow && m_selection && !drag && !anchorPoints && polylineNodes.empty();
    if (!selectionMove && !(mode == CaptureMode::image && onNudgePointer)) return false;
    if (key.isRepeat) return true;
    if (!heldDirection || heldDirection->key != key.keyCode) {
        stopDirectionRepeat();
        heldDirection = HeldDirection{key.keyCode, m, toSeconds(currentScheduler().uptime()) + 0.16, std::nullopt};
        moveDirection(key.keyCode, m);
        if (window() && window()->isVisible() && heldDirection) {
            m_in->directionLink = std::make_unique<DisplayLink>([this](Duration target) { directionFrame(target); });
            m_in->directionLink->start(60);
        } else {
            stopDirectionRepeat();
        }
    }
    return true;
}

void CaptureCanvas::directionFrame(Duration targetTime)
{
    if (heldDirection && toSeconds(targetTime) >= heldDirection->startsAt && !textInput)
        moveDirection(heldDirection->key, heldDirection->modifiers);
}

void CaptureCanvas::moveDirection(std::uint16_t key, std::uint64_t m)
{
    const auto found = directionKeys.find(key);
    if (found == directionKeys.end()) return;
    const int dx = found->second.dx, dy = found->second.dy;
    // 1. The keyboard pointer.
    if (!found->second.arrow || !m_selection || drag || anchorPoints || !polylineNodes.empty()) {
        if (mode == CaptureMode::image && onNudgePointer) {
            const int n = m == kShift ? 10 : 1;
            onNudgePointer(dx * n, dy * n);
        }
        return;
    }
    // 2. The selection in whole image pixels.
    const Rect P = photo.pixelRect(*m_selection);
    const double W = photo.image.width(), H = photo.image.height();
    if (!(W > 0) || !(H > 0)) return;
    const double kx = photo.size.width / W, ky = photo.size.height / H;
    double x = P.minX(), top = P.minY(), width = P.width(), height = P.height();
    const double pMaxY = P.maxY();
    const bool shift = m == kShift;
    if (shift && !polygon && lockedAspectRatio && *lockedAspectRatio > 0) {
        // 3. Keeping the locked ratio from the left and bottom edges.
        const double r = *lockedAspectRatio;
        if (dy != 0) {
            height = std::min(std::max(1.0, P.height() + dy), pMaxY);
            width = std::max(1.0, roundPixelHalfAway(r * height));
            if (width > W - P.minX()) {
                width = W - P.minX();
                height = std::max(1.0, roundPixelHalfAway(width / r));
            }
            height = std::min(height, pMaxY);
        } else {
            width = std::min(std::max(1.0, P.width() + dx), W - P.minX());
            height = std::max(1.0, roundPixelHalfAway(width / r));
            if (height > pMaxY) {
                width = std::max(1.0, roundPixelHalfAway(r * pMaxY));
                height = pMaxY;
            }
            width = std::min(width, W - P.minX());
        }
        top = pMaxY - height;
    } else if (shift) {
        if (polygon) return;
        // 4. Resizing from the left and bottom edges.
        width = std::min(std::max(1.0, P.width() + dx), W - P.minX());
        height = std::min(std::max(1.0, P.height() + dy), pMaxY);
        top = pMaxY - height;
    } else {
        // 5. Moving.
        x = std::min(std::max(0.0, P.minX() + dx), W - P.width());
        top = std::min(std::max(0.0, P.minY() - dy), H - P.height());
    }
    // 6. Back to points.
    const Rect moved(x * kx, (H - (top + height)) * ky, width * kx, height * ky);
    if (polygon) {
        // 7. The polygon moves rigidly.
        const Rect current(P.minX() * kx, (H - P.maxY()) * ky, P.width() * kx, P.height() * ky);
        const double ox = moved.minX() - current.minX(), oy = moved.minY() - current.minY();
        if (ox == 0 && oy == 0) return;
        if (heldDirection && !heldDirection->originalPolygon) heldDirection->originalPolygon = polygon;
        setSelectionPolygon(polygon->offsetBy(ox, oy));
        refresh();
        return;
    }
    // 8.
    setSelection(moved);
    refresh();
}

// --- The keyboard pointer -----------------------------------------------------------------------

void CaptureCanvas::nudgePointer(Point to, Point systemPosition)
{
    keyboardPointer = KeyboardPointer{to, systemPosition};
    showKeyboardCursor(to);
    if (!drag) {
        hover(to);
        return;
    }
    if (drag->is<Drag::PendingSelect>() || drag->is<Drag::Select>())
        m_in->nudgedWhileSelecting = m_in->nudgedWhileSelecting || !pointer || !(*pointer == to);
    updateDrag(to);
}

namespace {

// The drawn keyboard pointer: the system's picture of a pointer shape at a magnification, drawn
// stretched without smoothing.
class KeyboardCursorWidget : public QWidget {
public:
    explicit KeyboardCursorWidget(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    CaptureCursorImage image;
    // The picture's place inside the widget (a widget lies on whole logical pixels, the picture on
    // whole device pixels).
    QRectF picture;
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(picture, image.bitmap);
    }
};

}  // namespace

void CaptureCanvas::showKeyboardCursor(Point at)
{
    const Qt::CursorShape shape = cursor(at);
    auto* widget = static_cast<KeyboardCursorWidget*>(keyboardCursorLayer);
    const QWindow* handle = window() ? window()->windowHandle() : nullptr;
    const double backing = handle ? handle->devicePixelRatio() : 1;
    if (!widget || m_in->keyboardCursorStyle != shape) {
        const auto systemShape = Cursors::fromQt(shape);
        const auto image = systemShape ? CaptureCursorImage::make(*systemShape, keyboardCursorScale, backing) : std::nullopt;
        // No picture of the shape: the system pointer stays.
        if (!image) {
            restoreSystemCursor();
            return;
        }
        if (!widget) {
            widget = new KeyboardCursorWidget(this);
            keyboardCursorLayer = widget;
            widget->show();
            if (handle && handle->screen() && handle->screen()->geometry().intersects(handle->geometry()) && !hidSystemCursor) {
                Cursors::current().hide();
                hidSystemCursor = true;
            }
        }
        widget->image = *image;
        m_in->keyboardCursorStyle = shape;
        widget->update();
    }
    widget->raise();
    // The anchor (a unit point from the bottom-left corner) on the point, the bottom-left corner on
    // a whole backing pixel.
    const Size size = widget->image.size;
    const Point anchor = widget->image.anchor;
    const QPointF target = toWidget(at);
    const double left = std::round((target.x() - anchor.x * size.width) * backing) / backing;
    const double bottom = std::round((target.y() + anchor.y * size.height) * backing) / backing;
    const QRectF exact(left, bottom - size.height, size.width, size.height);
    const QRect outer = exact.toAlignedRect();
    widget->picture = exact.translated(-QPointF(outer.topLeft()));
    widget->setGeometry(outer);
    widget->setProperty("pictureRect", exact);
    widget->update();
}

// --- Qt key events ------------------------------------------------------------------------------

std::optional<CaptureCanvas::KeyPress> CaptureCanvas::keyPressOf(const QKeyEvent& event) const
{
    const auto mac = QtKeyMap::fromQt(event);
    if (!mac) return std::nullopt;
    return KeyPress{mac->keyCode, mac->flags, event.isAutoRepeat()};
}

Qt::KeyboardModifiers CaptureCanvas::keyEventModifiers(const QKeyEvent& event)
{
    // The modifiers held after the event: a Shift or Option key event sets or clears its own flag
    // (Qt reports the modifier keys' own flag differently by platform).
    Qt::KeyboardModifiers mods = event.modifiers();
    const bool down = event.type() != QEvent::KeyRelease;
    const auto set = [&](Qt::KeyboardModifier flag) { mods = down ? (mods | flag) : (mods & ~flag); };
    if (event.key() == Qt::Key_Shift)
        set(Qt::ShiftModifier);
    else if (event.key() == Qt::Key_Alt)
        set(Qt::AltModifier);
    else if (event.key() == Qt::Key_Control)
        set(Qt::ControlModifier);
    else if (event.key() == Qt::Key_Meta)
        set(Qt::MetaModifier);
    return mods;
}

void CaptureCanvas::keyPressEvent(QKeyEvent* event)
{
    updateAngleSnapping(keyEventModifiers(*event));
    modifierKeyChanged(event->key(), true);
    const auto key = keyPressOf(*event);
    if (key && m_in->keyUsedByOverride == key->keyCode) {
        m_in->keyUsedByOverride.reset();
        event->accept();
        return;
    }
    m_in->keyUsedByOverride.reset();
    if (key && handleKey(*key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptureCanvas::modifierKeyChanged(int qtKey, bool pressed)
{
    // Command, Control or Option pressed ends a held direction key; Shift goes into its modifiers.
    if (!heldDirection) return;
    if (pressed && (qtKey == Qt::Key_Control || qtKey == Qt::Key_Meta || qtKey == Qt::Key_Alt)) {
        stopDirectionRepeat();
        return;
    }
    if (qtKey == Qt::Key_Shift) {
        if (pressed)
            heldDirection->modifiers |= kShift;
        else
            heldDirection->modifiers &= ~kShift;
    }
}

void CaptureCanvas::keyReleaseEvent(QKeyEvent* event)
{
    updateAngleSnapping(keyEventModifiers(*event));
    modifierKeyChanged(event->key(), false);
    if (!event->isAutoRepeat() && heldDirection) {
        if (const auto key = keyPressOf(*event); key && key->keyCode == heldDirection->key) stopDirectionRepeat();
    }
    QWidget::keyReleaseEvent(event);
}

bool CaptureCanvas::focusNextPrevChild(bool) { return false; }

void CaptureCanvas::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    stopDirectionRepeat();
}
