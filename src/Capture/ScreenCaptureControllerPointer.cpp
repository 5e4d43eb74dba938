#include "Capture/ScreenCaptureController.h"

#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureLoupe.h"
#include "Capture/CapturePanel.h"
#include "Platform/Event.h"
#include "Platform/UserDefaults.h"

#include <cmath>

// The lone-Shift gesture that switches the colour format of every loupe, the colour under the
// pointer, and nudging the system pointer pixel by pixel over the frozen photo.

namespace {

constexpr std::uint16_t leftShiftKey = 56;
constexpr std::uint16_t rightShiftKey = 60;
constexpr EventFlags gestureModifiers = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command
                                        | EventFlag::secondaryFn;

QString colorFormatText(CaptureColorFormat format)
{
    switch (format) {
    case CaptureColorFormat::hex: return QStringLiteral("hex");
    case CaptureColorFormat::rgb: return QStringLiteral("rgb");
    case CaptureColorFormat::hsl: return QStringLiteral("hsl");
    }
    return QStringLiteral("hex");
}

CaptureColorFormat nextColorFormat(CaptureColorFormat format)
{
    switch (format) {
    case CaptureColorFormat::hex: return CaptureColorFormat::rgb;
    case CaptureColorFormat::rgb: return CaptureColorFormat::hsl;
    case CaptureColorFormat::hsl: return CaptureColorFormat::hex;
    }
    return CaptureColorFormat::hex;
}

// A global bottom-left point in a panel's canvas, and back.
Point canvasPointOf(const CapturePanel& panel, const CaptureCanvas& canvas, Point global)
{
    const Rect frame = panel.frame();
    const double sx = frame.width() > 0 ? canvas.photo.size.width / frame.width() : 1;
    const double sy = frame.height() > 0 ? canvas.photo.size.height / frame.height() : 1;
    return Point{(global.x - frame.minX()) * sx, (global.y - frame.minY()) * sy};
}

Point globalPointOf(const CapturePanel& panel, const CaptureCanvas& canvas, Point local)
{
    const Rect frame = panel.frame();
    const double sx = frame.width() > 0 ? canvas.photo.size.width / frame.width() : 1;
    const double sy = frame.height() > 0 ? canvas.photo.size.height / frame.height() : 1;
    return Point{frame.minX() + local.x / sx, frame.minY() + local.y / sy};
}

}  // namespace

void ScreenCaptureController::handleColorFormatGesture(const CapturePanel::InputEvent& event, CaptureCanvas* from)
{
    using Kind = CapturePanel::InputEvent::Kind;
    switch (event.kind) {
    case Kind::mouseDown:
    case Kind::mouseUp:
    case Kind::leftMouseDragged:
    case Kind::keyDown:
    case Kind::keyUp:
    case Kind::scrollWheel: m_shiftAlone = false; return;
    case Kind::mouseMoved: return;
    case Kind::flagsChanged: break;
    }
    const bool shiftHeld = event.flags & EventFlag::shift;
    if (event.keyCode == leftShiftKey || event.keyCode == rightShiftKey) {
        if (m_shiftDown) {
            if (event.flags & gestureModifiers) {
                m_shiftAlone = false;
            } else {
                const bool alone = m_shiftAlone;
                m_shiftAlone = false;
                if (alone) cycleColorFormat();
            }
        } else if (shiftHeld) {
            m_shiftAlone = (event.flags & gestureModifiers) == EventFlag::shift && from && from->mode == CaptureMode::image
                           && !from->drag && !from->heldDirection && !from->textInput;
        } else {
            m_shiftAlone = false;
        }
    } else {
        m_shiftAlone = false;
    }
    m_shiftDown = shiftHeld;
}

void ScreenCaptureController::cycleColorFormat()
{
    if (!colorUnderPointer()) return;
    m_colorFormat = nextColorFormat(m_colorFormat);
    if (m_colorDefaults) m_colorDefaults->setString(QStringLiteral("captureColorFormat"), colorFormatText(m_colorFormat));
    for (CapturePanel* panel : panels())
        if (CaptureCanvas* canvas = panel->canvas(); canvas && canvas->loupe) canvas->setColorFormat(m_colorFormat);
}

std::optional<std::pair<CaptureCanvas*, QString>> ScreenCaptureController::colorUnderPointer()
{
    const Point pointer = services.mouseLocation();
    CapturePanel* under = panel(pointer);
    CaptureCanvas* canvas = under ? under->canvas() : nullptr;
    if (!canvas) return std::nullopt;
    const std::optional<QString> color = canvas->colorToCopy(canvasPointOf(*under, *canvas, pointer));
    if (!color) return std::nullopt;
    return std::make_pair(canvas, *color);
}

void ScreenCaptureController::nudgePointer(int dx, int dy, CapturePanel* from)
{
    const Point p = services.mouseLocation();
    CapturePanel* target = nullptr;
    if (from && from->canvas() && from->canvas()->drag)
        target = from;
    else if (CapturePanel* under = panel(p))
        target = under;
    else
        target = from;
    CaptureCanvas* canvas = target ? target->canvas() : nullptr;
    if (!canvas) return;

    const Point l = canvasPointOf(*target, *canvas, p);
    Point start = l;
    if (canvas->keyboardPointer && canvas->keyboardPointer->systemPosition == l) {
        start = canvas->keyboardPointer->pixelCenter;
    } else {
        // The real pointer moved since the last nudge: continue from where it is.
        canvas->keyboardPointer.reset();
        canvas->restoreSystemCursor();
    }
    const Point n = canvas->photo.nudgedPointer(start, dx, dy);
    if (n == start) return;
    const Point s = globalPointOf(*target, *canvas, n);
    if (!(std::floor(s.x) == p.x && std::ceil(s.y) == p.y)) {
        if (services.warpPointer(s) != 0) return;
    }
    const Point q = canvasPointOf(*target, *canvas, services.mouseLocation());
    if (m_keyboardPointerCanvas != canvas) {
        if (CaptureCanvas* previous = m_keyboardPointerCanvas) {
            previous->keyboardPointer.reset();
            previous->restoreSystemCursor();
        }
        m_keyboardPointerCanvas = canvas;
    }
    canvas->nudgePointer(n, q);
}
