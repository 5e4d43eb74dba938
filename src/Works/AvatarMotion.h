#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"
#include "Works/SoundClip.h"

#include <QRectF>

#include <memory>
#include <optional>

// The motion behind the author's avatar (one per host): it sways gently while shown in a visible
// window, grows by 15 % under the pointer, pulses with its sound clip while that plays and pops in
// with the emblem clock. The view reports its input and lifecycle here and asks pose() each
// frame. Main thread.
class AvatarMotion {
public:
    struct Pose {
        double scale = 1;
        double angle = 0;  // degrees
    };

    // The host's model, with the bundle's avatar sound clip.
    static std::shared_ptr<AvatarMotion> shared();
    // The avatar sound clip of the bundle, absent when it has none.
    static std::optional<QUrl> bundleClipURL();

    explicit AvatarMotion(std::optional<QUrl> clipURL);
    ~AvatarMotion();
    AvatarMotion(const AvatarMotion&) = delete;
    AvatarMotion& operator=(const AvatarMotion&) = delete;

    SoundClip& clip() { return m_clip; }
    const SoundClip& clip() const { return m_clip; }
    bool lively() const { return m_lively; }
    bool hovering() const { return m_hovering; }
    std::optional<QRectF> frameInWindow() const { return m_frameInWindow; }
    void setFrameInWindow(std::optional<QRectF> frame);
    bool pressed() const { return m_pressed; }
    double beat() const { return m_beat; }
    double lift() const { return m_lift; }
    double swayAmount() const { return m_swayAmount; }
    double swayPhase() const { return m_swayPhase; }

    // One frame at host time `at`, the emblem clock's pop time `pop` (seconds).
    Pose pose(Duration at, double pop);
    void step(double dt);
    void update();
    void retargetLift(bool animated);

    // The view's actions.
    void press();
    void release();
    void hover(bool hovering);
    void appear(bool windowVisible);
    void disappear();
    void windowVisibilityChanged(bool visible);

    // Told when lively or hovering changed.
    [[nodiscard]] Subscription addObserver(std::function<void()> observer) { return m_observers.add(std::move(observer)); }

private:
    void unhover();

    SoundClip m_clip;
    bool m_lively = false;
    bool m_hovering = false;
    std::optional<QRectF> m_frameInWindow;
    bool m_shown = false;
    bool m_windowVisible = true;
    bool m_pressed = false;
    std::optional<Duration> m_last;
    double m_beat = 1;
    double m_lift = 1;
    double m_liftFrom = 1;
    double m_liftTo = 1;
    double m_liftTime = 1;
    double m_swayAmount = 0;
    double m_swayPhase = 0;

    ObserverList<> m_observers;
    Subscription m_reduceMotion;
};
