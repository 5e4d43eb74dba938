#include "Shared/UI/ScreenNotice.h"

#include "Base/SerialQueue.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Displays.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pointer.h"
#include "Platform/WindowLevel.h"
#include "Shared/UI/VisualEffect.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QApplication>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWindow>

#include <chrono>
#include <cmath>

ScreenNotice::ScreenNotice(const QString& text)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("ScreenNotice"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto* background = new VisualEffect(VisualEffect::Material::popover, this);
    m_label = new QLabel(background);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->adjustSize();
    const QSize size = m_label->size() + QSize(28, 18);
    background->setGeometry(QRect(QPoint(), size));
    m_label->move(14, 9);
    resize(size);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPoint(), size), 9, 9);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

QString ScreenNotice::text() const { return m_label->text(); }

ScreenNotice* ScreenNotice::show(const QString& text)
{
    const Point pointer = Pointer::current().location();
    const std::vector<Displays::Display> displays = Displays::current().displays();
    std::optional<Displays::Display> screen;
    for (const Displays::Display& display : displays)
        if (display.frame.contains(pointer)) {
            screen = display;
            break;
        }
    if (!screen) screen = Displays::current().mainDisplay();
    if (!screen && !displays.empty()) screen = displays.front();
    if (!screen) return nullptr;

    auto* notice = new ScreenNotice(text);
    // The window system's coordinates grow upwards: the bottom of the screen is its least y.
    const Rect visible = screen->visibleFrame;
    const double w = notice->width(), h = notice->height();
    notice->setGeometry(ScreenGeometry::toQt(Rect(std::floor(visible.midX() - w / 2), visible.minY() + 20, w, h)));
    notice->winId();
    if (QWindow* window = notice->windowHandle()) {
        WindowLevel::set(*window, WindowLevel::popUpMenu);
        ApplicationControl::current().showOnAllDesktops(*window);
        ApplicationControl::current().showAsNotice(*window);
    }
    notice->QWidget::show();
    notice->raise();
    QPointer<ScreenNotice> shown(notice);
    MainQueue::after(
        std::chrono::milliseconds(shownMilliseconds),
        [shown] {
            if (!shown) return;
            shown->hide();
            shown->deleteLater();
        },
        currentScheduler());
    return notice;
}
