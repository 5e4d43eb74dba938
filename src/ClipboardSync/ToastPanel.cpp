#include "ClipboardSync/ToastPanel.h"

#include "Platform/WindowLevel.h"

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

} // namespace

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
