#include "ClipboardSync/ToastPanel.h"

#include "Platform/WindowLevel.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QWindow>

namespace {

QRegion toastCorners(const QSize& size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), ToastPanel::cornerRadius, ToastPanel::cornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

ToastPanel::ToastPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Tovrane Incoming Files"));
    setFixedSize(width, height);
    create();
    if (QWindow* window = windowHandle()) WindowLevel::set(*window, WindowLevel::floating);
    // A platform that activates every window it shows (the offscreen one) gets the focus handed
    // back to the program's window that had it.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (!focus || focus != windowHandle()) {
            m_previousFocus = focus;
            return;
        }
        if (m_previousFocus) m_previousFocus->requestActivate();
    });
}

void ToastPanel::setContent(QWidget* view)
{
    delete m_content;
    m_content = view;
    if (!view) return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void ToastPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a compositor a window cannot be translucent: the shape cuts the corners off.
    setMask(toastCorners(event->size()));
    if (m_content) m_content->setGeometry(rect());
}
