#pragma once

#include "Base/ObserverList.h"
#include "Works/AuthorMarkArt.h"

#include <QWidget>

#include <memory>

class AuthorMarkClock;
class DisplayLink;

// The author emblem as a view of `size` points: the finished picture when not animated; animated,
// it draws frames (at most 58 a second) only while its clock runs, and a click anywhere on it
// plays the clock.
class AuthorMark : public QWidget {
public:
    AuthorMark(double size, bool animated, AuthorMarkArt::Ink startInk, std::shared_ptr<AuthorMarkClock> clock,
               QWidget* parent = nullptr);
    ~AuthorMark() override;

    double markSize() const { return m_size; }
    bool animated() const { return m_animated; }
    // The time of the picture shown now.
    double pictureTime() const;
    bool frameTimerRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void clockChanged();

    double m_size;
    bool m_animated;
    AuthorMarkArt::Ink m_startInk;
    std::shared_ptr<AuthorMarkClock> m_clock;
    std::unique_ptr<DisplayLink> m_link;
    Subscription m_clockSubscription;
    bool m_pressed = false;
};
