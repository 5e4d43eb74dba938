#include "Window/SnapAssistPanel.h"

#include "Platform/ApplicationControl.h"
#include "Platform/QtKeyMap.h"
#include "Platform/WindowLevel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QWindow>

SnapAssistPanel::SnapAssistPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Tovrane Snap Assist"));
    create();
    if (QWindow* w = windowHandle()) WindowLevel::set(*w, WindowLevel::floating);
}

void SnapAssistPanel::keyPressEvent(QKeyEvent* event)
{
    if (const auto key = QtKeyMap::fromQt(*event); key && onKey(key->keyCode, key->flags)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SnapAssistPanel::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowDeactivate) {
        const auto resign = onResignKey;  // the callback may hide the panel
        resign();
    }
    return handled;
}

void SnapAssistPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a compositor the corners outside the rounded material would show black: the window
    // is cut to its shape.
    if (ApplicationControl::current().windowsComposited()) {
        clearMask();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}
