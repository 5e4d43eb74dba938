#pragma once

#include "Base/ObserverList.h"

#include <QImage>
#include <QWidget>

#include <memory>

class AuthorMark;
class AuthorMarkClock;
class AvatarMotion;
class DisplayLink;

// The author's portrait in a circle, alive through the shared AvatarMotion: it sways, grows under
// the pointer, plays its sound clip when pressed and pops in with the emblem clock. Without a
// portrait it is an animated author emblem of the same size. The widget leaves room around the
// portrait for it to grow.
class AuthorAvatar : public QWidget {
public:
    // The bundle's portrait, loaded once; null when the bundle has none.
    static const QImage& bundlePortrait();
    // A portrait in place of the bundle's, for a program that runs outside its bundle (a test); a
    // null image goes back to the bundle's.
    static void setPortrait(QImage portrait);
    // The widget's edge for a portrait of `size`: room to grow by the hover lift and the beat.
    static int outerSide(double size);

    AuthorAvatar(double size, bool windowVisible, std::shared_ptr<AuthorMarkClock> clock, std::shared_ptr<AvatarMotion> motion,
                 QImage portrait = bundlePortrait(), QWidget* parent = nullptr);
    ~AuthorAvatar() override;

    void setWindowVisible(bool visible);
    // The emblem shown in place of a missing portrait.
    AuthorMark* standIn() const { return m_standIn; }
    // The portrait's square inside the widget.
    QRectF portraitRect() const;
    bool frameTimerRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTimer();
    void reportFrame();

    double m_size;
    bool m_windowVisible;
    std::shared_ptr<AuthorMarkClock> m_clock;
    std::shared_ptr<AvatarMotion> m_motion;
    QImage m_portrait;
    AuthorMark* m_standIn = nullptr;
    std::unique_ptr<DisplayLink> m_link;
    Subscription m_clockSubscription;
    Subscription m_motionSubscription;
};
