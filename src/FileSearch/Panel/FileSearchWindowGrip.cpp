#include "FileSearch/Panel/FileSearchWindowGrip.h"

#include "Platform/Workspace.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

bool reducesMotion() { return Workspace::current().accessibilityDisplayShouldReduceMotion(); }

QColor mixed(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

FileSearchWindowGrip::FileSearchWindowGrip(double height, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent), m_drag(new FileSearchDragRegion::DragView(this))
{
    setFixedSize(int(gripWidth), int(height));
    setAttribute(Qt::WA_Hover, true);
    // Nothing to read out: the grip is decoration for the pointer.
    setAccessibleName(QString());
    m_drag->setGeometry(rect());
    m_drag->toggle = std::move(toggle);
    m_drag->onPress = [this](bool pressed) { setState(m_hovering, pressed); };
    m_drag->setAttribute(Qt::WA_Hover, true);
    m_from = capsuleSize(false, false, false);
    m_fromColor = capsuleColor(false, false, palette().color(QPalette::Highlight), palette().color(QPalette::WindowText));
    m_progress.setStartValue(0.0);
    m_progress.setEndValue(1.0);
    m_progress.setEasingCurve(QEasingCurve::OutQuad);
    m_progress.setDuration(int(animation * 1000));
    connect(&m_progress, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSizeF FileSearchWindowGrip::capsuleSize(bool hovering, bool pressed, bool reduceMotion)
{
    if ((hovering || pressed) && !reduceMotion) return pressed ? QSizeF(36, 4) : QSizeF(43, 4);
    return {31, 3};
}

QColor FileSearchWindowGrip::capsuleColor(bool hovering, bool pressed, const QColor& accent, const QColor& primary)
{
    QColor color = (hovering || pressed) ? accent : primary;
    color.setAlphaF(float((hovering || pressed) ? (pressed ? 0.68 : 1.0) : 0.24));
    return color;
}

QSizeF FileSearchWindowGrip::shownCapsuleSize() const
{
    const QSizeF to = capsuleSize(m_hovering, m_pressed, reducesMotion());
    if (m_progress.state() != QAbstractAnimation::Running) return to;
    const double t = m_progress.currentValue().toDouble();
    return {m_from.width() + (to.width() - m_from.width()) * t, m_from.height() + (to.height() - m_from.height()) * t};
}

void FileSearchWindowGrip::setState(bool hovering, bool pressed)
{
    if (hovering == m_hovering && pressed == m_pressed) return;
    m_from = shownCapsuleSize();
    m_fromColor = capsuleColor(m_hovering, m_pressed, palette().color(QPalette::Highlight),
                               palette().color(QPalette::WindowText));
    m_hovering = hovering;
    m_pressed = pressed;
    m_progress.stop();
    if (!reducesMotion()) m_progress.start();
    update();
}

void FileSearchWindowGrip::paintEvent(QPaintEvent*)
{
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor to = capsuleColor(m_hovering, m_pressed, accent, primary);
    const bool running = m_progress.state() == QAbstractAnimation::Running;
    const QColor color = running ? mixed(m_fromColor, to, m_progress.currentValue().toDouble()) : to;
    const QSizeF size = shownCapsuleSize();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    QPainterPath path;
    path.addRoundedRect(capsule, size.height() / 2, size.height() / 2);
    painter.fillPath(path, color);
}

void FileSearchWindowGrip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setState(true, m_pressed);
}

void FileSearchWindowGrip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setState(false, m_pressed);
}

void FileSearchWindowGrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_drag->setGeometry(rect());
}
