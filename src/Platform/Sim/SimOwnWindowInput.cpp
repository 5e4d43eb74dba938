#include "Platform/Sim/SimOwnWindowInput.h"

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/Sim/SimEventSystem.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>

#include <array>
#include <map>
#include <optional>

namespace {

// A US layout: each Mac key's Qt key and its text, unshifted and shifted.
struct OwnWindowKey {
    int key;
    int shiftedKey;
    const char* text;
    const char* shifted;
};

const std::map<std::uint16_t, OwnWindowKey>& ownWindowLayout()
{
    static const std::map<std::uint16_t, OwnWindowKey> table{
        {0, {Qt::Key_A, Qt::Key_A, "a", "A"}},
        {1, {Qt::Key_S, Qt::Key_S, "s", "S"}},
        {2, {Qt::Key_D, Qt::Key_D, "d", "D"}},
        {3, {Qt::Key_F, Qt::Key_F, "f", "F"}},
        {4, {Qt::Key_H, Qt::Key_H, "h", "H"}},
        {5, {Qt::Key_G, Qt::Key_G, "g", "G"}},
        {6, {Qt::Key_Z, Qt::Key_Z, "z", "Z"}},
        {7, {Qt::Key_X, Qt::Key_X, "x", "X"}},
        {8, {Qt::Key_C, Qt::Key_C, "c", "C"}},
        {9, {Qt::Key_V, Qt::Key_V, "v", "V"}},
        {11, {Qt::Key_B, Qt::Key_B, "b", "B"}},
        {12, {Qt::Key_Q, Qt::Key_Q, "q", "Q"}},
        {13, {Qt::Key_W, Qt::Key_W, "w", "W"}},
        {14, {Qt::Key_E, Qt::Key_E, "e", "E"}},
        {15, {Qt::Key_R, Qt::Key_R, "r", "R"}},
        {16, {Qt::Key_Y, Qt::Key_Y, "y", "Y"}},
        {17, {Qt::Key_T, Qt::Key_T, "t", "T"}},
        {18, {Qt::Key_1, Qt::Key_Exclam, "1", "!"}},
        {19, {Qt::Key_2, Qt::Key_At, "2", "@"}},
        {20, {Qt::Key_3, Qt::Key_NumberSign, "3", "#"}},
        {21, {Qt::Key_4, Qt::Key_Dollar, "4", "$"}},
        {22, {Qt::Key_6, Qt::Key_AsciiCircum, "6", "^"}},
        {23, {Qt::Key_5, Qt::Key_Percent, "5", "%"}},
        {24, {Qt::Key_Equal, Qt::Key_Plus, "=", "+"}},
        {25, {Qt::Key_9, Qt::Key_ParenLeft, "9", "("}},
        {26, {Qt::Key_7, Qt::Key_Ampersand, "7", "&"}},
        {27, {Qt::Key_Minus, Qt::Key_Underscore, "-", "_"}},
        {28, {Qt::Key_8, Qt::Key_Asterisk, "8", "*"}},
        {29, {Qt::Key_0, Qt::Key_ParenRight, "0", ")"}},
        {30, {Qt::Key_BracketRight, Qt::Key_BraceRight, "]", "}"}},
        {31, {Qt::Key_O, Qt::Key_O, "o", "O"}},
        {32, {Qt::Key_U, Qt::Key_U, "u", "U"}},
        {33, {Qt::Key_BracketLeft, Qt::Key_BraceLeft, "[", "{"}},
        {34, {Qt::Key_I, Qt::Key_I, "i", "I"}},
        {35, {Qt::Key_P, Qt::Key_P, "p", "P"}},
        {36, {Qt::Key_Return, Qt::Key_Return, "\r", "\r"}},
        {37, {Qt::Key_L, Qt::Key_L, "l", "L"}},
        {38, {Qt::Key_J, Qt::Key_J, "j", "J"}},
        {39, {Qt::Key_Apostrophe, Qt::Key_QuoteDbl, "'", "\""}},
        {40, {Qt::Key_K, Qt::Key_K, "k", "K"}},
        {41, {Qt::Key_Semicolon, Qt::Key_Colon, ";", ":"}},
        {42, {Qt::Key_Backslash, Qt::Key_Bar, "\\", "|"}},
        {43, {Qt::Key_Comma, Qt::Key_Less, ",", "<"}},
        {44, {Qt::Key_Slash, Qt::Key_Question, "/", "?"}},
        {45, {Qt::Key_N, Qt::Key_N, "n", "N"}},
        {46, {Qt::Key_M, Qt::Key_M, "m", "M"}},
        {47, {Qt::Key_Period, Qt::Key_Greater, ".", ">"}},
        {48, {Qt::Key_Tab, Qt::Key_Backtab, "\t", ""}},
        {49, {Qt::Key_Space, Qt::Key_Space, " ", " "}},
        {50, {Qt::Key_QuoteLeft, Qt::Key_AsciiTilde, "`", "~"}},
        {51, {Qt::Key_Backspace, Qt::Key_Backspace, "\b", "\b"}},
        {53, {Qt::Key_Escape, Qt::Key_Escape, "\x1b", "\x1b"}},
        {76, {Qt::Key_Enter, Qt::Key_Enter, "\r", "\r"}},
        {115, {Qt::Key_Home, Qt::Key_Home, "", ""}},
        {116, {Qt::Key_PageUp, Qt::Key_PageUp, "", ""}},
        {117, {Qt::Key_Delete, Qt::Key_Delete, "\x7f", "\x7f"}},
        {119, {Qt::Key_End, Qt::Key_End, "", ""}},
        {121, {Qt::Key_PageDown, Qt::Key_PageDown, "", ""}},
        {123, {Qt::Key_Left, Qt::Key_Left, "", ""}},
        {124, {Qt::Key_Right, Qt::Key_Right, "", ""}},
        {125, {Qt::Key_Down, Qt::Key_Down, "", ""}},
        {126, {Qt::Key_Up, Qt::Key_Up, "", ""}},
        {122, {Qt::Key_F1, Qt::Key_F1, "", ""}},
        {120, {Qt::Key_F2, Qt::Key_F2, "", ""}},
        {99, {Qt::Key_F3, Qt::Key_F3, "", ""}},
        {118, {Qt::Key_F4, Qt::Key_F4, "", ""}},
        {96, {Qt::Key_F5, Qt::Key_F5, "", ""}},
        {97, {Qt::Key_F6, Qt::Key_F6, "", ""}},
        {98, {Qt::Key_F7, Qt::Key_F7, "", ""}},
        {100, {Qt::Key_F8, Qt::Key_F8, "", ""}},
        {101, {Qt::Key_F9, Qt::Key_F9, "", ""}},
        {109, {Qt::Key_F10, Qt::Key_F10, "", ""}},
        {103, {Qt::Key_F11, Qt::Key_F11, "", ""}},
        {111, {Qt::Key_F12, Qt::Key_F12, "", ""}},
        // Modifier keys: ⌘ is Qt's Control, ⌥ its Alt, ⌃ its Meta.
        {55, {Qt::Key_Control, Qt::Key_Control, "", ""}},
        {54, {Qt::Key_Control, Qt::Key_Control, "", ""}},
        {58, {Qt::Key_Alt, Qt::Key_Alt, "", ""}},
        {61, {Qt::Key_Alt, Qt::Key_Alt, "", ""}},
        {59, {Qt::Key_Meta, Qt::Key_Meta, "", ""}},
        {62, {Qt::Key_Meta, Qt::Key_Meta, "", ""}},
        {56, {Qt::Key_Shift, Qt::Key_Shift, "", ""}},
        {60, {Qt::Key_Shift, Qt::Key_Shift, "", ""}},
        {57, {Qt::Key_CapsLock, Qt::Key_CapsLock, "", ""}},
    };
    return table;
}

// The modifier flag that a modifier key sets, or 0 for other keys.
EventFlags ownModifierFlag(std::uint16_t code)
{
    switch (code) {
    case 54:
    case 55: return EventFlag::command;
    case 58:
    case 61: return EventFlag::option;
    case 59:
    case 62: return EventFlag::control;
    case 56:
    case 60: return EventFlag::shift;
    case 57: return EventFlag::capsLock;
    default: return 0;
    }
}

Qt::KeyboardModifiers ownQtModifiers(EventFlags flags)
{
    Qt::KeyboardModifiers m;
    if (flags & EventFlag::command) m |= Qt::ControlModifier;
    if (flags & EventFlag::option) m |= Qt::AltModifier;
    if (flags & EventFlag::control) m |= Qt::MetaModifier;
    if (flags & EventFlag::shift) m |= Qt::ShiftModifier;
    return m;
}

enum : int { ownClickStateField = 1, ownAutorepeatField = 8 };

// The Qt button of an event of the other buttons.
Qt::MouseButton ownOtherButton(const Event& event)
{
    const std::int64_t number = event.integerValueField(EventField::mouseEventButtonNumber);
    return number == 3 ? Qt::BackButton : number == 4 ? Qt::ForwardButton : Qt::MiddleButton;
}

// The Qt button that a release event lets go; absent for any other event.
std::optional<Qt::MouseButton> ownReleasedButton(const Event& event)
{
    switch (event.type()) {
    case EventType::leftMouseUp: return Qt::LeftButton;
    case EventType::rightMouseUp: return Qt::RightButton;
    case EventType::otherMouseUp: return ownOtherButton(event);
    default: return std::nullopt;
    }
}

// The program's window under a point. The simulated displays can reach beyond the platform's
// screens, where Qt finds no window: there the last shown window holding the point, as Qt's own
// search over its windows does.
QWindow* ownWindowAt(const QPoint& global)
{
    if (QWindow* window = QGuiApplication::topLevelAt(global)) return window;
    if (QGuiApplication::screenAt(global)) return nullptr;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if ((*it)->isVisible() && (*it)->geometry().contains(global)) return *it;
    return nullptr;
}

}  // namespace

std::optional<SimOwnWindowInput::QtKey> SimOwnWindowInput::qtKey(std::uint16_t macKeyCode, EventFlags flags)
{
    const auto it = ownWindowLayout().find(macKeyCode);
    if (it == ownWindowLayout().end()) return std::nullopt;
    const bool shift = flags & EventFlag::shift;
    QtKey key{shift ? it->second.shiftedKey : it->second.key, QString::fromLatin1(shift ? it->second.shifted : it->second.text)};
    // A command or control chord types nothing.
    if (flags & (EventFlag::command | EventFlag::control)) key.text.clear();
    return key;
}

SimOwnWindowInput::SimOwnWindowInput(SimEventSystem& events, const Displays& displays, int ownPid) : m_displays(displays)
{
    m_deliveries = events.addDeliveryObserver([this, ownPid](int pid, const Event& event) {
        if (pid != ownPid) return;
        MainQueue::async(m_lifetime.guard([this, event] { deliver(event); }));
    });
}

SimOwnWindowInput::~SimOwnWindowInput()
{
    QObject::disconnect(m_pointerWindowHidden);
    m_deliveries = {};
    m_lifetime.end();
}

void SimOwnWindowInput::deliver(const Event& event)
{
    if (!QGuiApplication::instance()) return;
    const EventFlags flags = event.flags();
    const Qt::KeyboardModifiers modifiers = ownQtModifiers(flags);
    switch (event.type()) {
    case EventType::keyDown:
    case EventType::keyUp:
    case EventType::flagsChanged: {
        QPointer<QWindow> window = QGuiApplication::focusWindow();
        if (!window) return;
        const std::uint16_t code = event.keyCode();
        const std::optional<QtKey> key = qtKey(code, flags);
        if (!key) return;
        bool down = event.type() == EventType::keyDown;
        if (event.type() == EventType::flagsChanged) {
            const EventFlags own = ownModifierFlag(code);
            if (!own) return;
            down = flags & own;
        }
        const bool repeat = event.integerValueField(ownAutorepeatField) != 0;
        qt_handleKeyEvent(window, down ? QEvent::KeyPress : QEvent::KeyRelease, key->key, modifiers, key->text, repeat);
        return;
    }
    default: break;
    }

    const Point origin = m_displays.qtOrigin();
    const QPointF global(event.location().x + origin.x, event.location().y + origin.y);
    QPointer<QWindow> window = ownWindowAt(global.toPoint());
    if (!window) {
        // A release where the program has no window any more (the window pressed went away
        // before the button came up) still ends that button's press, as the hardware's button
        // state does: otherwise every later press would be taken for a second button held with it.
        if (const std::optional<Qt::MouseButton> button = ownReleasedButton(event))
            m_heldButtons &= ~int(Qt::MouseButtons(*button).toInt());
        return;
    }
    const QPointF local = global - QPointF(window->geometry().topLeft());

    if (event.type() == EventType::scrollWheel) {
        const double lines = event.doubleValueField(EventField::scrollWheelEventDeltaAxis1);
        const bool continuous = event.integerValueField(EventField::scrollWheelEventIsContinuous) != 0;
        const QPoint angle(0, int(std::lround(lines * 120)));
        const QPoint pixels = continuous ? QPoint(
                                  0, int(std::lround(event.doubleValueField(EventField::scrollWheelEventPointDeltaAxis1))))
                                         : QPoint();
        QWheelEvent wheel(local, global, pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
        return;
    }

    Qt::MouseButton button = Qt::NoButton;
    QEvent::Type type = QEvent::MouseMove;
    switch (event.type()) {
    case EventType::leftMouseDown:
        button = Qt::LeftButton;
        type = QEvent::MouseButtonPress;
        break;
    case EventType::leftMouseUp:
        button = Qt::LeftButton;
        type = QEvent::MouseButtonRelease;
        break;
    case EventType::rightMouseDown:
        button = Qt::RightButton;
        type = QEvent::MouseButtonPress;
        break;
    case EventType::rightMouseUp:
        button = Qt::RightButton;
        type = QEvent::MouseButtonRelease;
        break;
    case EventType::otherMouseDown:
        button = ownOtherButton(event);
        type = QEvent::MouseButtonPress;
        break;
    case EventType::otherMouseUp:
        button = ownOtherButton(event);
        type = QEvent::MouseButtonRelease;
        break;
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::otherMouseDragged: break;
    default: return;
    }
    // Qt counts clicks by time: a press that continues a click run comes right after the last one,
    // any other press long after it.
    const std::uint64_t interval = std::uint64_t(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    if (type == QEvent::MouseButtonPress) {
        const std::int64_t clicks = event.integerValueField(ownClickStateField);
        m_lastPress += clicks >= 2 ? 1 : interval + 1;
    }
    // The pointer entering another window, or a window shown again: enter and leave first.
    if (window != m_pointerWindow) {
        if (m_pointerWindow) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_pointerWindow, &leave);
        }
        QObject::disconnect(m_pointerWindowHidden);
        m_pointerWindow = window;
        m_pointerWindowHidden = QObject::connect(window, &QWindow::visibleChanged, [this](bool visible) {
            if (!visible) m_pointerWindow = nullptr;
        });
        QEnterEvent enter(local, local, global);
        QCoreApplication::sendEvent(window, &enter);
        if (!window) return;
    }
    Qt::MouseButtons held = Qt::MouseButtons::fromInt(m_heldButtons);
    if (type == QEvent::MouseButtonPress) held |= button;
    if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
    m_heldButtons = int(held.toInt());
    qt_handleMouseEvent(window, local, global, held, button, type, modifiers, int(m_lastPress));
}
