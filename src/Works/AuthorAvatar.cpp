#include "Works/AuthorAvatar.h"

#include "Platform/DisplayLink.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Works/AuthorMark.h"
#include "Works/AuthorMarkClock.h"
#include "Works/AvatarMotion.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double kAvatarFrameRate = 58;
// Room for the hover lift (1.15), the loudest beat (1.2) and the pop's overshoot.
constexpr double kAvatarRoom = 1.45;
}  // namespace

namespace {
QImage& avatarPortraitInPlace()
{
    static QImage portrait;
    return portrait;
}
}  // namespace

void AuthorAvatar::setPortrait(QImage portrait) { avatarPortraitInPlace() = std::move(portrait); }

const QImage& AuthorAvatar::bundlePortrait()
{
    if (!avatarPortraitInPlace().isNull()) return avatarPortraitInPlace();
    static const QImage portrait = [] {
        const QString path = AppBundle::main().resourcePath(QStringLiteral("images/AuthorAvatar.png"));
        return path.isEmpty() ? QImage() : QImage(path);
    }();
    return portrait;
}

int AuthorAvatar::outerSide(double size) { return int(std::ceil(size * kAvatarRoom)); }

AuthorAvatar::AuthorAvatar(double size, bool windowVisible, std::shared_ptr<AuthorMarkClock> clock,
                           std::shared_ptr<AvatarMotion> motion, QImage portrait, QWidget* parent)
    : QWidget(parent), m_size(size), m_windowVisible(windowVisible), m_clock(std::move(clock)), m_motion(std::move(motion)),
      m_portrait(std::move(portrait))
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_portrait.isNull()) {
        const int side = int(std::ceil(size));
        setFixedSize(side, side);
        m_standIn = new AuthorMark(size, true, AuthorMarkArt::warmStartInk, m_clock, this);
        setAccessibleName(m_standIn->accessibleName());
        return;
    }
    setFixedSize(outerSide(size), outerSide(size));
    setMouseTracking(true);
    setAccessibleName(L("作者 Kestomar 的头像"));
    m_link = std::make_unique<DisplayLink>([this](Duration) { update(); });
    m_clockSubscription = m_clock->addObserver([this] { updateTimer(); });
    m_motionSubscription = m_motion->addObserver([this] { updateTimer(); });
    m_motion->windowVisibilityChanged(m_windowVisible);
    updateTimer();
}

AuthorAvatar::~AuthorAvatar()
{
    if (!m_standIn && isVisible()) m_motion->disappear();
}

QRectF AuthorAvatar::portraitRect() const
{
    const double side = width();
    return QRectF((side - m_size) / 2, (side - m_size) / 2, m_size, m_size);
}

bool AuthorAvatar::frameTimerRunning() const { return m_link && m_link->isRunning(); }

void AuthorAvatar::setWindowVisible(bool visible)
{
    if (m_standIn || visible == m_windowVisible) return;
    m_windowVisible = visible;
    m_motion->windowVisibilityChanged(visible);
    updateTimer();
}

void AuthorAvatar::updateTimer()
{
    if (!m_link) return;
    const bool moving = m_motion->lively() || m_clock->running();
    if (moving && !m_link->isRunning())
        m_link->start(kAvatarFrameRate);
    else if (!moving)
        m_link->stop();
    update();
}

void AuthorAvatar::reportFrame()
{
    if (m_standIn || !window()) return;
    const QRectF r = portraitRect();
    m_motion->setFrameInWindow(QRectF(mapTo(window(), r.topLeft()), r.size()));
}

void AuthorAvatar::paintEvent(QPaintEvent*)
{
    if (m_standIn) return;
    const double pop = m_clock->running() ? m_clock->elapsed() : 10.0;
    const auto pose = m_motion->pose(currentScheduler().uptime(), pop);
    const QRectF r = portraitRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rotated about the middle of the bottom edge, scaled about the centre.
    const QPointF bottom(r.center().x(), r.bottom());
    painter.translate(bottom);
    painter.rotate(pose.angle);
    painter.translate(-bottom);
    painter.translate(r.center());
    painter.scale(pose.scale, pose.scale);
    painter.translate(-r.center());

    QPainterPath circle;
    circle.addEllipse(r);
    painter.fillPath(circle, QColor::fromRgbF(1.0f, 0.96f, 0.9f));
    painter.save();
    painter.setClipPath(circle);
    // Fill the square, keeping the aspect ratio and cutting the excess.
    const QSizeF image = m_portrait.size();
    const double fill = std::max(r.width() / image.width(), r.height() / image.height());
    const QSizeF drawn = image * fill;
    painter.drawImage(QRectF(r.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_portrait);
    painter.restore();
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.85f), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(r.adjusted(1, 1, -1, -1));
}

void AuthorAvatar::mousePressEvent(QMouseEvent* event)
{
    if (m_standIn || event->button() != Qt::LeftButton || !portraitRect().contains(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_motion->press();
}

void AuthorAvatar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_standIn) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton) m_motion->release();
}

void AuthorAvatar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_standIn) m_motion->hover(portraitRect().contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

// A pointer already resting where the avatar appears hovers it without moving: the window server
// reports only the entry then.
void AuthorAvatar::enterEvent(QEnterEvent* event)
{
    if (!m_standIn) m_motion->hover(portraitRect().contains(event->position()));
    QWidget::enterEvent(event);
}

void AuthorAvatar::leaveEvent(QEvent* event)
{
    if (!m_standIn) m_motion->hover(false);
    QWidget::leaveEvent(event);
}

void AuthorAvatar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_standIn) return;
    m_motion->appear(m_windowVisible);
    reportFrame();
    updateTimer();
}

void AuthorAvatar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_standIn) return;
    m_motion->disappear();
    updateTimer();
}

void AuthorAvatar::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    reportFrame();
}

void AuthorAvatar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reportFrame();
}
