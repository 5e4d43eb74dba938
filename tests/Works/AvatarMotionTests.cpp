#include "Platform/Sim/SimAudioOutput.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Shared/AppBundle.h"
#include "support/TestPaths.h"
#include "Works/AuthorAvatar.h"
#include "Works/AuthorMark.h"
#include "Works/AuthorMarkClock.h"
#include "Works/AvatarMotion.h"
#include "Works/CorvelBackdrop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The portrait of the build's bundle (the test executable runs outside it).
QImage testPortrait()
{
    return QImage(AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("images/AuthorAvatar.png")));
}

QUrl clipFixture() { return QUrl::fromLocalFile(TestPaths::fixtures() + QStringLiteral("/sound/mono-44100.mp3")); }

bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

class AvatarMotionTest : public ::testing::Test {
protected:
    SimHost::Scope sim;

    // Frames at 58 a second on the fake clock for `seconds`; the last pose.
    AvatarMotion::Pose run(AvatarMotion& m, double seconds, double pop = 10)
    {
        AvatarMotion::Pose pose = m.pose(sim->clock().uptime(), pop);
        const int frames = int(std::round(seconds * 58));
        for (int i = 0; i < frames; ++i) {
            sim->clock().advance(1.0 / 58);
            pose = m.pose(sim->clock().uptime(), pop);
        }
        return pose;
    }
};

TEST_F(AvatarMotionTest, HoverLiftsAndStillsTheSway)
{
    AvatarMotion m(std::nullopt);
    m.appear(true);
    EXPECT_TRUE(m.lively());
    run(m, 2.0);
    EXPECT_DOUBLE_EQ(m.swayAmount(), 1);

    m.hover(true);
    run(m, 0.08);
    EXPECT_GT(m.lift(), 1.0);
    EXPECT_LT(m.lift(), 1.15);
    auto pose = run(m, 0.09);
    EXPECT_DOUBLE_EQ(pose.scale, 1.15);
    run(m, 0.1);
    EXPECT_DOUBLE_EQ(m.swayAmount(), 0);
    EXPECT_DOUBLE_EQ(run(m, 0.02).angle, 0);

    m.hover(false);
    pose = run(m, 0.17);
    EXPECT_DOUBLE_EQ(pose.scale, 1.0);
    EXPECT_NEAR(m.swayAmount(), 0.17 / 1.2, 0.02);
    run(m, 0.5);
    EXPECT_LT(m.swayAmount(), 1);
    run(m, 0.6);
    EXPECT_DOUBLE_EQ(m.swayAmount(), 1);
}

TEST_F(AvatarMotionTest, LongPauseAdvancesAtMostOneCappedFrame)
{
    AvatarMotion m(std::nullopt);
    m.appear(true);
    run(m, 0.5);
    const double phase = m.swayPhase();
    sim->clock().advance(10.0);
    m.pose(sim->clock().uptime(), 10);
    EXPECT_NEAR(m.swayPhase() - phase, 2 * M_PI * 0.05 / 2.4, 1e-12);
}

TEST_F(AvatarMotionTest, PopFollowsTheEmblemClock)
{
    AvatarMotion m(std::nullopt);
    m.appear(true);
    EXPECT_DOUBLE_EQ(m.pose(sim->clock().uptime(), 0).scale, 0.6);
    EXPECT_GT(m.pose(sim->clock().uptime(), 0.3).scale, 1.0);  // the overshoot
    EXPECT_DOUBLE_EQ(m.pose(sim->clock().uptime(), 0.45).scale, 1.0);

    // Without a usable clip a press plays the emblem clock instead.
    const auto clock = AuthorMarkClock::shared();
    EXPECT_FALSE(m.clip().available());
    m.press();
    EXPECT_TRUE(clock->running());
    EXPECT_DOUBLE_EQ(m.pose(sim->clock().uptime(), clock->elapsed()).scale, 0.6);
}

TEST_F(AvatarMotionTest, PressPlaysOnceAndNeverRestarts)
{
    AvatarMotion m(clipFixture());
    m.appear(true);
    m.press();
    m.press();  // still held
    EXPECT_GE(m.beat(), 1.1);
    ASSERT_TRUE(spinUntil([&] { return !m.clip().isDecoding(); }));
    ASSERT_EQ(sim->simAudio().playbacks().size(), 1u);
    run(m, 0.1);
    const double at = *m.clip().position();
    m.release();
    m.press();  // again while playing: nothing new
    EXPECT_EQ(sim->simAudio().playbacks().size(), 1u);
    EXPECT_NEAR(*m.clip().position(), at, 1e-9);
    EXPECT_GT(m.beat(), 1.0);
    m.release();
    run(m, 1.0);
    EXPECT_FALSE(m.clip().position());
    m.press();
    EXPECT_EQ(sim->simAudio().playbacks().size(), 2u);
}

TEST_F(AvatarMotionTest, ReduceMotionKeepsOnlyTheSound)
{
    sim->simWorkspace().setReduceMotion(true);
    AvatarMotion m(clipFixture());
    m.appear(true);
    EXPECT_FALSE(m.lively());
    m.hover(true);
    auto pose = run(m, 0.5);
    EXPECT_DOUBLE_EQ(pose.scale, 1.0);
    EXPECT_DOUBLE_EQ(pose.angle, 0);
    m.press();
    ASSERT_TRUE(spinUntil([&] { return !m.clip().isDecoding(); }));
    EXPECT_EQ(sim->simAudio().playbacks().size(), 1u);
    EXPECT_DOUBLE_EQ(m.beat(), 1.0);
    m.hover(false);
}

TEST_F(AvatarMotionTest, HidingTheWindowBalancesTheCursorAndClearsThePress)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    AvatarMotion m(clipFixture());
    m.appear(true);
    m.hover(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    m.press();
    m.windowVisibilityChanged(false);
    EXPECT_FALSE(m.hovering());
    EXPECT_FALSE(m.lively());
    EXPECT_FALSE(m.pressed());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The release never came; the next press after showing again still plays.
    m.windowVisibilityChanged(true);
    EXPECT_TRUE(m.lively());
    m.press();
    EXPECT_TRUE(m.clip().isDecoding() || m.clip().loadedPlayer());
    ASSERT_TRUE(spinUntil([&] { return !m.clip().isDecoding(); }));

    // Leaving the screen while hovered pops once too.
    m.hover(true);
    m.disappear();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(m.clip().loadedPlayer());
}

TEST_F(AvatarMotionTest, AvatarViewWithAndWithoutPortrait)
{
    const auto clock = AuthorMarkClock::shared();
    AuthorAvatar missing(64, true, clock, std::make_shared<AvatarMotion>(std::nullopt), QImage());
    ASSERT_NE(missing.standIn(), nullptr);
    EXPECT_TRUE(missing.standIn()->animated());
    EXPECT_EQ(missing.standIn()->markSize(), 64);
    EXPECT_EQ(missing.accessibleName(), QStringLiteral("光标与稻穗"));

    const QImage portrait = testPortrait();
    ASSERT_FALSE(portrait.isNull()) << "the bundle's portrait";
    const auto motion = std::make_shared<AvatarMotion>(std::nullopt);
    QWidget window;
    window.resize(200, 200);
    auto* avatar = new AuthorAvatar(64, true, clock, motion, portrait, &window);
    avatar->move(30, 40);
    EXPECT_EQ(avatar->accessibleName(), QStringLiteral("作者 Kestomar 的头像"));
    window.show();
    EXPECT_TRUE(motion->lively());
    EXPECT_TRUE(avatar->frameTimerRunning());
    ASSERT_TRUE(motion->frameInWindow());
    EXPECT_EQ(motion->frameInWindow()->size(), QSizeF(64, 64));
    EXPECT_EQ(motion->frameInWindow()->center(), QPointF(30, 40) + avatar->portraitRect().center());

    const QPointF centre = avatar->portraitRect().center();
    QMouseEvent move(QEvent::MouseMove, centre, avatar->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(avatar, &move);
    EXPECT_TRUE(motion->hovering());
    avatar->setWindowVisible(false);
    EXPECT_FALSE(motion->hovering());
    EXPECT_FALSE(avatar->frameTimerRunning());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    window.hide();
}

// A pointer resting where the avatar appears sends only an enter event: the portrait hovers on it
// as it does on a move, and the margin the portrait grows into does not.
TEST_F(AvatarMotionTest, PointerEnteringOverThePortraitHoversWithoutAMove)
{
    const QImage portrait = testPortrait();
    ASSERT_FALSE(portrait.isNull()) << "the bundle's portrait";
    const auto motion = std::make_shared<AvatarMotion>(std::nullopt);
    QWidget window;
    window.resize(200, 200);
    auto* avatar = new AuthorAvatar(64, true, AuthorMarkClock::shared(), motion, portrait, &window);
    avatar->move(30, 40);
    window.show();

    const struct {
        const char* where;
        QPointF at;
        bool hovers;
    } cases[] = {
        {"the portrait's middle", avatar->portraitRect().center(), true},
        {"the margin's corner", QPointF(1, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QEnterEvent enter(c.at, c.at, avatar->mapToGlobal(c.at));
        QApplication::sendEvent(avatar, &enter);
        EXPECT_EQ(motion->hovering(), c.hovers);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(avatar, &leave);
        EXPECT_FALSE(motion->hovering());
    }
    window.hide();
}

TEST_F(AvatarMotionTest, ReduceMotionIsFollowedAtRunTime)
{
    const auto clock = AuthorMarkClock::shared();
    CorvelBackdrop backdrop(true, 190);
    backdrop.resize(400, 300);
    AvatarMotion m(std::nullopt);
    m.appear(true);
    AuthorMark mark(22, true, AuthorMarkArt::warmStartInk, clock);
    EXPECT_FALSE(backdrop.paused());
    EXPECT_TRUE(m.lively());

    sim->simWorkspace().setReduceMotion(true);
    EXPECT_TRUE(backdrop.paused());
    EXPECT_FALSE(m.lively());
    clock->play();
    EXPECT_FALSE(clock->running());

    sim->simWorkspace().setReduceMotion(false);
    EXPECT_FALSE(backdrop.paused());
    EXPECT_TRUE(m.lively());
    clock->play();
    EXPECT_TRUE(clock->running());
}
