#include "Works/AvatarMotion.h"

#include "Platform/AudioOutput.h"
#include "Platform/HostServices.h"
#include "Platform/Workspace.h"
#include "Shared/AppBundle.h"
#include "Works/AuthorMarkClock.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

std::optional<QUrl> AvatarMotion::bundleClipURL()
{
    const QString path = AppBundle::main().resourcePath(QStringLiteral("sounds/AuthorAvatar.mp3"));
    if (path.isEmpty()) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

std::shared_ptr<AvatarMotion> AvatarMotion::shared()
{
    return HostServices::current().service<AvatarMotion>([] { return std::make_shared<AvatarMotion>(bundleClipURL()); });
}

AvatarMotion::AvatarMotion(std::optional<QUrl> clipURL) : m_clip(std::move(clipURL))
{
    m_reduceMotion = Workspace::current().addAccessibilityDisplayObserver([this] { update(); });
}

AvatarMotion::~AvatarMotion()
{
    if (m_hovering) QGuiApplication::restoreOverrideCursor();
}

void AvatarMotion::setFrameInWindow(std::optional<QRectF> frame)
{
    // A later present value replaces the earlier one; an absent one keeps it.
    if (frame) m_frameInWindow = frame;
}

AvatarMotion::Pose AvatarMotion::pose(Duration at, double pop)
{
    double dt = 0;
    if (m_last) dt = std::clamp(toSeconds(at - *m_last), 0.0, 0.05);
    m_last = at;
    if (m_lively) step(dt);
    double e = 0;
    if (pop > 0) {
        const double x = std::min(1.0, pop / 0.45);
        e = 1 + 2.9 * std::pow(x - 1, 3) + 1.9 * std::pow(x - 1, 2);
    }
    return {(0.6 + 0.4 * e) * m_beat * m_lift, 6 * m_swayAmount * std::sin(m_swayPhase)};
}

void AvatarMotion::step(double dt)
{
    const double target = m_hovering ? 0.0 : 1.0;
    if (m_swayAmount < target)
        m_swayAmount = std::min(target, m_swayAmount + dt / 1.2);
    else if (m_swayAmount > target)
        m_swayAmount = std::max(target, m_swayAmount - 4 * dt);
    m_swayPhase = std::fmod(m_swayPhase + 2 * M_PI * dt / 2.4, 2 * M_PI);
    m_liftTime = std::min(1.0, m_liftTime + dt / 0.16);
    m_lift = m_liftFrom + (m_liftTo - m_liftFrom) * (1 - std::pow(1 - m_liftTime, 3));
    double o = 1;
    if (auto* player = m_clip.loadedPlayer(); player && player->isPlaying()) o = 1 + 0.2 * std::pow(m_clip.level(), 1.5);
    if (o > m_beat)
        m_beat += (o - m_beat) * std::min(1.0, 30 * dt);
    else
        m_beat = std::max(o, m_beat - 1.5 * dt);
}

void AvatarMotion::update()
{
    bool live = false;
    if (!(m_shown && m_windowVisible))
        m_clip.release();
    else
        live = !Workspace::current().accessibilityDisplayShouldReduceMotion();
    const bool changed = live != m_lively;
    if (changed) {
        m_lively = live;
        m_last.reset();
    }
    if (!m_lively) {
        m_beat = 1;
        m_swayAmount = 0;
    }
    retargetLift(false);
    if (changed) m_observers.notify();
}

void AvatarMotion::retargetLift(bool animated)
{
    const double target = (m_hovering && m_lively) ? 1.15 : 1.0;
    if (animated) {
        if (target != m_liftTo) {
            m_liftFrom = m_lift;
            m_liftTo = target;
            m_liftTime = 0;
        }
    } else {
        m_liftFrom = m_liftTo = m_lift = target;
        m_liftTime = 1;
    }
}

void AvatarMotion::press()
{
    if (m_pressed) return;
    m_pressed = true;
    if (m_clip.available()) {
        if (m_lively) m_beat = std::max(m_beat, 1.1);
        m_clip.play();
    } else {
        AuthorMarkClock::shared()->play();
    }
}

void AvatarMotion::release() { m_pressed = false; }

void AvatarMotion::hover(bool hovering)
{
    if (hovering == m_hovering) return;
    m_hovering = hovering;
    if (hovering)
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    retargetLift(true);
    m_observers.notify();
}

void AvatarMotion::unhover()
{
    // A release that never comes (the window hidden under the held button) must not leave the
    // avatar deaf to later presses.
    m_pressed = false;
    if (m_hovering) {
        m_hovering = false;
        QGuiApplication::restoreOverrideCursor();
        retargetLift(true);
        m_observers.notify();
    }
}

void AvatarMotion::appear(bool windowVisible)
{
    m_shown = true;
    m_windowVisible = windowVisible;
    m_swayAmount = 0;
    m_swayPhase = 0;
    update();
}

void AvatarMotion::disappear()
{
    m_shown = false;
    unhover();
    update();
}

void AvatarMotion::windowVisibilityChanged(bool visible)
{
    m_windowVisible = visible;
    if (visible) {
        m_swayAmount = 0;
        m_swayPhase = 0;
    } else {
        unhover();
    }
    update();
}
