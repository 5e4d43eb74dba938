#pragma once

#include "Base/Scheduler.h"

#include <QAbstractAnimation>

#include <chrono>

// Qt's animations on a test's fake clock: while it lives, every animation of the process moves
// only when advance() is called, by as much as the clock moved since the animation started, so a
// widget that fades over 120 ms has faded fully once the test has moved the clock 120 ms,
// whatever the real time that took.
class FakeClockAnimations : public QAnimationDriver {
public:
    explicit FakeClockAnimations(const Clock& clock) : m_clock(clock) { install(); }
    ~FakeClockAnimations() override { uninstall(); }
    FakeClockAnimations(const FakeClockAnimations&) = delete;
    FakeClockAnimations& operator=(const FakeClockAnimations&) = delete;

    // Moves the running animations to the clock's time.
    void advance() override
    {
        if (isRunning()) QAnimationDriver::advance();
    }
    qint64 elapsed() const override
    {
        return isRunning() ? std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.uptime() - m_started).count() : 0;
    }

protected:
    void start() override
    {
        m_started = m_clock.uptime();
        QAnimationDriver::start();
    }

private:
    const Clock& m_clock;
    Duration m_started{};
};
