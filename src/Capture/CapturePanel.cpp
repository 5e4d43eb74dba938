#include "Capture/CapturePanel.h"

#include "Capture/CaptureCanvas.h"

#include <QEvent>
#include <QResizeEvent>

#include <cmath>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

CapturePanel::CapturePanel(QScreen* screen, CaptureCanvas* canvas)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_canvas(canvas), m_screen(screen)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    canvas->setParent(this);
    if (screen) setGeometry(screen->geometry());
    canvas->setGeometry(rect());
}

CapturePanel::~CapturePanel()
{
    if (m_canvas) m_canvas->restoreSystemCursor();
}

void CapturePanel::present()
{
    if (m_screen) {
        create();
        if (QWindow* w = windowHandle()) w->setScreen(m_screen);
        setGeometry(m_screen->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
    if (m_canvas) m_canvas->setFocus(Qt::ActiveWindowFocusReason);
}

bool CapturePanel::event(QEvent* event)
{
    // Any press stops a held direction key and brings the system cursor back.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_canvas) {
            m_canvas->stopDirectionRepeat();
            m_canvas->restoreSystemCursor();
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
