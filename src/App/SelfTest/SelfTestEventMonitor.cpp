#include "App/SelfTest/SelfTestEventMonitor.h"

#include "Platform/QtKeyMap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

SelfTestEventMonitor::SelfTestEventMonitor(Handlers handlers) : m_handlers(std::move(handlers))
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

SelfTestEventMonitor::~SelfTestEventMonitor()
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool SelfTestEventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The window system hands input to a window first; the window passes it on to its widgets,
    // which would show the same event again.
    if (!watched || !watched->isWindowType()) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Modifier keys change the flags; they are no key presses of their own.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R: return false;
        default: break;
        }
        const auto mac = QtKeyMap::fromQt(*static_cast<QKeyEvent*>(event));
        if (mac && m_handlers.key) m_handlers.key(mac->keyCode, mac->flags & EventFlag::modifierKeys);
        break;
    }
    case QEvent::MouseButtonPress: {
        std::int64_t number = -1;
        switch (static_cast<QMouseEvent*>(event)->button()) {
        case Qt::MiddleButton: number = 2; break;
        case Qt::BackButton: number = 3; break;
        case Qt::ForwardButton: number = 4; break;
        default: break;
        }
        if (number >= 0 && m_handlers.otherButton) m_handlers.otherButton(number);
        break;
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const bool precise = !wheel->pixelDelta().isNull() || wheel->phase() != Qt::NoScrollPhase;
        if (m_handlers.scroll) m_handlers.scroll(wheel->angleDelta().y() / 120.0, precise);
        break;
    }
    default: break;
    }
    return false;
}
