#include "Capture/CapturePanel.h"

#include "Capture/CaptureCanvas.h"
#include "Platform/ApplicationControl.h"
#include "Platform/QtKeyMap.h"
#include "Platform/WindowLevel.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace {

// The level of capture panels: above every other window, the program's own floating ones included.
constexpr int capturePanelLevel = 1000;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return true;
    default: return false;
    }
}

}  // namespace

CapturePanel::CapturePanel(QScreen* screen, CaptureCanvas* canvas)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_canvas(canvas), m_screen(screen)
{
    prepareWindow();
    if (screen) setGeometry(screen->geometry());
    canvas->setGeometry(rect());
}

CapturePanel::CapturePanel(CaptureCanvas* canvas, std::uint32_t displayID, Rect axFrame, Rect frame)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint), m_canvas(canvas),
      m_displayID(displayID), m_axFrame(axFrame), m_frame(frame), m_hasFrame(true)
{
    const QRect qtFrame = ScreenGeometry::toQt(frame);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry() == qtFrame) m_screen = screen;
    prepareWindow();
    setGeometry(qtFrame);
    canvas->setGeometry(rect());
}

void CapturePanel::prepareWindow()
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_canvas->setParent(this);
    m_canvas->installEventFilter(this);
}

CapturePanel::~CapturePanel()
{
    if (m_canvas) m_canvas->restoreSystemCursor();
}

void CapturePanel::orderFrontRegardless()
{
    create();
    if (QWindow* w = windowHandle()) {
        if (m_screen) w->setScreen(m_screen);
        WindowLevel::set(*w, capturePanelLevel);
        ApplicationControl::current().showOnAllDesktops(*w);
    }
    // A panel exactly over a screen is that screen's full-screen window (above docks and trays
    // under a window manager); a display Qt does not know is covered by geometry alone.
    if (m_screen) {
        setGeometry(m_screen->geometry());
        showFullScreen();
    } else {
        if (m_hasFrame) setGeometry(ScreenGeometry::toQt(m_frame));
        show();
    }
    raise();
}

void CapturePanel::makeKeyAndOrderFront()
{
    if (!isVisible()) orderFrontRegardless();
    raise();
    activateWindow();
    if (m_canvas) m_canvas->setFocus(Qt::ActiveWindowFocusReason);
    m_wasKey = true;
}

void CapturePanel::present() { makeKeyAndOrderFront(); }

bool CapturePanel::isKey() const { return isVisible() && (isActiveWindow() || (m_canvas && m_canvas->hasFocus())); }

void CapturePanel::report(const InputEvent& event)
{
    if (onInputEvent) onInputEvent(event);
}

bool CapturePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvas && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        m_keyFromCanvas = event;
    if (watched == m_canvas && handleInput(event)) return true;
    return QWidget::eventFilter(watched, event);
}

bool CapturePanel::handleInput(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        report({mouse->buttons() & Qt::LeftButton ? InputEvent::Kind::leftMouseDragged : InputEvent::Kind::mouseMoved, 0,
                QtKeyMap::flags(mouse->modifiers()), false});
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        report({InputEvent::Kind::mouseDown, 0, QtKeyMap::flags(mouse->modifiers()), false});
        // Any press stops a held direction key and brings the system cursor back.
        if (m_canvas) {
            m_canvas->stopDirectionRepeat();
            m_canvas->restoreSystemCursor();
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        report({InputEvent::Kind::mouseUp, 0, QtKeyMap::flags(mouse->modifiers()), false});
        return false;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        report({InputEvent::Kind::scrollWheel, 0, QtKeyMap::flags(wheel->modifiers()), false});
        return false;
    }
    case QEvent::ShortcutOverride: {
        // Keys reach the canvas, never a shortcut of the application behind the panel.
        event->accept();
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        const std::optional<QtKeyMap::MacKey> mac = QtKeyMap::fromQt(key->key(), key->modifiers(), key->nativeScanCode(), down);
        const EventFlags flags = mac ? mac->flags : QtKeyMap::flags(key->modifiers());
        const std::uint16_t code = mac ? mac->keyCode : 0;
        if (isModifierKey(key->key())) {
            report({InputEvent::Kind::flagsChanged, code, flags, false});
            if (m_canvas && m_canvas->heldDirection) {
                if (flags & (EventFlag::control | EventFlag::option | EventFlag::command))
                    m_canvas->stopDirectionRepeat();
                else
                    m_canvas->heldDirection->modifiers = flags & EventFlag::modifierKeys;
            }
            return false;
        }
        report({down ? InputEvent::Kind::keyDown : InputEvent::Kind::keyUp, code, flags, key->isAutoRepeat()});
        if (!down) {
            if (m_canvas && m_canvas->heldDirection && mac && m_canvas->heldDirection->key == mac->keyCode
                && !key->isAutoRepeat())
                m_canvas->stopDirectionRepeat();
            return false;
        }
        // Every key goes to the canvas, Tab included before the focus chain takes it (unless text
        // is typed or the size card is open); a key the canvas leaves is dropped without a beep.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const bool typing = m_canvas && m_canvas->textInput;
            const bool sizeCardOpen = m_canvas && m_canvas->loadedSizePopover && m_canvas->loadedSizePopover->isVisible();
            if (typing || sizeCardOpen) return false;
        }
        if (handleKey) handleKey(*key);
        return true;
    }
    default: return false;
    }
}

bool CapturePanel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_canvas) {
            m_canvas->stopDirectionRepeat();
            m_canvas->restoreSystemCursor();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // A key the canvas left comes on to the panel: it was handled and reported already.
        if (event == m_keyFromCanvas) {
            m_keyFromCanvas = nullptr;
            break;
        }
        if (handleInput(event)) return true;
        break;
    case QEvent::WindowActivate: m_wasKey = true; break;
    case QEvent::WindowDeactivate:
        if (m_wasKey) {
            m_wasKey = false;
            if (m_canvas) m_canvas->stopDirectionRepeat();
            if (onResignKey) onResignKey();
        }
        break;
    default: break;
    }
    return QWidget::event(event);
}

void CapturePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_canvas && m_canvas->parentWidget() == this) {
        const double scale = m_canvas->photo.size.width > 0 ? width() / m_canvas->photo.size.width : 1;
        if (scale > 0 && std::abs(scale - m_canvas->displayScale()) > 1e-9) m_canvas->setDisplayScale(scale);
        m_canvas->setGeometry(rect());
    }
}

void CapturePanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_canvas) m_canvas->restoreSystemCursor();
}
