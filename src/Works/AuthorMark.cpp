#include "Works/AuthorMark.h"

#include "Platform/DisplayLink.h"
#include "Shared/Localization.h"
#include "Works/AuthorMarkClock.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kMarkFrameRate = 58;
}

AuthorMark::AuthorMark(double size, bool animated, AuthorMarkArt::Ink startInk, std::shared_ptr<AuthorMarkClock> clock,
                       QWidget* parent)
    : QWidget(parent), m_size(size), m_animated(animated), m_startInk(startInk), m_clock(std::move(clock))
{
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(L("光标与稻穗"));
    if (!m_animated) setAttribute(Qt::WA_TransparentForMouseEvents);
    m_link = std::make_unique<DisplayLink>([this](Duration) { update(); });
    if (m_animated && m_clock) {
        m_clockSubscription = m_clock->addObserver([this] { clockChanged(); });
        clockChanged();
    }
}

AuthorMark::~AuthorMark() = default;

double AuthorMark::pictureTime() const
{
    if (m_animated && m_clock && m_clock->running()) return m_clock->elapsed();
    return AuthorMarkArt::finishedTime;
}

bool AuthorMark::frameTimerRunning() const { return m_link->isRunning(); }

void AuthorMark::clockChanged()
{
    if (m_clock->running()) {
        if (!m_link->isRunning()) m_link->start(kMarkFrameRate);
    } else {
        m_link->stop();
    }
    update();
}

void AuthorMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double u = m_size / 48;
    painter.translate(-2 * u, -2 * u);
    AuthorMarkArt::draw(painter, u, pictureTime(), m_startInk);
}

void AuthorMark::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AuthorMark::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && m_clock) m_clock->play();
}
