#include "Base/SerialQueue.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Works/AuthorMark.h"
#include "Works/AuthorMarkArt.h"
#include "Works/AuthorMarkClock.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRect>

#include <QSize>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace AuthorMarkArt;

bool isGold(QRgb p) { return qAlpha(p) > 60 && qRed(p) > 200 && qGreen(p) > 130 && qBlue(p) < 170 && qGreen(p) - qBlue(p) > 40; }
bool isRed(QRgb p) { return qAlpha(p) > 60 && qRed(p) > 120 && qGreen(p) < 110 && qRed(p) - qGreen(p) > 80; }

// The bounding box of the pixels that satisfy `test`, in pixels.
QRect boxOf(const QImage& image, const std::function<bool(QRgb)>& test)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

QImage frame(double size, double t) { return render(size, t, warmStartInk, 1).convertToFormat(QImage::Format_ARGB32); }

}  // namespace

TEST(AuthorMarkArt, DerivedTablesMatchTheirFigures)
{
    for (int i = 0; i < 3; ++i) {
        const Pose pose = grainPose(i, s2());
        EXPECT_NEAR(pose.p.x(), grains()[i].p.x(), 1e-9) << i;
        EXPECT_NEAR(pose.p.y(), grains()[i].p.y(), 1e-9) << i;
        EXPECT_NEAR(pose.a, grains()[i].a, 1e-9) << i;
    }
    EXPECT_NEAR(pops()[0], 0.83, 0.005);
    EXPECT_NEAR(pops()[1], 0.91, 0.005);
    EXPECT_NEAR(pops()[2], 1.03, 0.005);

    const auto& b = bend();
    ASSERT_EQ(b.size(), 8000u);
    EXPECT_DOUBLE_EQ(bendAt(0), b[0]);
    const double overshoot = *std::max_element(b.begin(), b.end());
    EXPECT_GT(overshoot, 4);
    EXPECT_LT(overshoot, 6);
    for (std::size_t i = 3200; i < b.size(); ++i) ASSERT_LT(std::abs(b[i]), 0.01) << i;
    // Until the first grain pops the ear hangs at −28°.
    for (double t : {0.5, 0.65, 0.8}) EXPECT_NEAR(bendAt(t), -28, 0.05) << t;
    EXPECT_DOUBLE_EQ(bendAt(-3), b[0]);
    EXPECT_DOUBLE_EQ(bendAt(100), b[7999]);

    EXPECT_NEAR(goldBox().x(), 11.06, 0.01);
    EXPECT_NEAR(goldBox().y(), 9.61, 0.01);
    EXPECT_NEAR(goldBox().width(), 25.74, 0.01);
    EXPECT_NEAR(goldBox().height(), 31.57, 0.01);
}

TEST(AuthorMarkArt, BentEarKeepsItsFootAndTurnsItsTip)
{
    const Bezier bent = bentS2(-28);
    EXPECT_EQ(bent[0], s2()[0]);
    EXPECT_EQ(bent[1], s2()[1]);
    const QPointF tip = bent[3] - s2()[0];
    const QPointF rest = s2()[3] - s2()[0];
    EXPECT_NEAR(std::hypot(tip.x(), tip.y()), std::hypot(rest.x(), rest.y()), 1e-9);
    EXPECT_NEAR(std::atan2(tip.y(), tip.x()) - std::atan2(rest.y(), rest.x()), -28 * M_PI / 180, 1e-9);
}

TEST(AuthorMarkArt, FramesAsTheTimelineSays)
{
    for (double size : {48.0, 96.0}) {
        const double k = size / 48;
        SCOPED_TRACE(size);
        // t = 0: nothing.
        EXPECT_TRUE(boxOf(frame(size, 0), [](QRgb p) { return qAlpha(p) > 0; }).isEmpty());

        // t = 0.05: only the upright I-beam, half opaque, around the centre.
        const QImage beam = frame(size, 0.05);
        const QRect beamBox = boxOf(beam, [](QRgb p) { return qAlpha(p) > 0; });
        EXPECT_NEAR(beamBox.center().x(), 24 * k, 1.5);
        EXPECT_NEAR(beamBox.center().y(), 24 * k, 1.5);
        EXPECT_LE(beamBox.width(), std::ceil(11.4 * k) + 2);
        EXPECT_GE(beamBox.height(), std::floor(23 * k));
        int maxAlpha = 0;
        for (int y = 0; y < beam.height(); ++y)
            for (int x = 0; x < beam.width(); ++x) maxAlpha = std::max(maxAlpha, qAlpha(beam.pixel(x, y)));
        EXPECT_NEAR(maxAlpha, 128, 8);

        // t = 0.3: a narrow red square, no gold.
        const QImage early = frame(size, 0.3);
        const QRect red = boxOf(early, isRed);
        ASSERT_FALSE(red.isEmpty());
        // 29 units wide (of 48) and 23.8 high at this moment.
        EXPECT_NEAR(red.width(), 29 * k, 2 * k);
        EXPECT_NEAR(red.height(), 23.8 * k, 2 * k);
        EXPECT_TRUE(boxOf(early, isGold).isEmpty());
        EXPECT_TRUE(boxOf(frame(size, 0.49), isGold).isEmpty());
        EXPECT_FALSE(boxOf(frame(size, 0.9), isGold).isEmpty());

        // The finished picture: the full square with corners of radius 11, the warm-white I-beam.
        const QImage done = frame(size, finishedTime);
        EXPECT_EQ(qAlpha(done.pixel(int(k), int(k))), 0);
        EXPECT_EQ(qAlpha(done.pixel(int(24 * k), 0)), 255);
        EXPECT_EQ(qAlpha(done.pixel(0, int(24 * k))), 255);
        EXPECT_EQ(qAlpha(done.pixel(int(size) - 1, int(30 * k))), 255);
        // The corner curve ends no nearer than 11 units from the corner.
        EXPECT_LT(qAlpha(done.pixel(int(3 * k), int(3 * k))), 255);
        const QRgb ink = done.pixel(int(std::round(18.6 * k)), int(std::round(24.4 * k)));
        EXPECT_NEAR(qRed(ink), 255, 6);
        EXPECT_NEAR(qGreen(ink), 246, 6);
        EXPECT_NEAR(qBlue(ink), 226, 8);
        EXPECT_FALSE(boxOf(done, isGold).isEmpty());
    }
}

TEST(AuthorMarkArt, SheenOnlyBrightensTheGold)
{
    const QImage shine = frame(96, 1.75);
    const QImage after = frame(96, 2.1);
    // A pixel that changed lies on the gold layer (which also still swings a little).
    const auto nearGoldLayer = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= 96 || py >= 96) continue;
                for (const QImage* image : {&shine, &after}) {
                    const QRgb p = image->pixel(px, py);
                    if (isGold(p) || (qRed(p) > 200 && qGreen(p) > 120 && qBlue(p) < 200)) return true;
                }
            }
        return false;
    };
    long brighter = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const QRgb a = shine.pixel(x, y), b = after.pixel(x, y);
            // Faint changes at the edges of the still swinging ear are not the sheen.
            const int delta = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (delta <= 8) continue;
            EXPECT_TRUE(nearGoldLayer(x, y)) << x << "," << y << " " << std::hex << a << " " << b;
            if (isGold(a) && isGold(b)) brighter += (qRed(a) + qGreen(a) + qBlue(a)) - (qRed(b) + qGreen(b) + qBlue(b));
        }
    EXPECT_GT(brighter, 0);
}

class AuthorMarkFixture : public ::testing::Test {
protected:
    SimHost::Scope sim;
    void click(QWidget& w)
    {
        const QPointF at(w.width() / 2.0, w.height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &release);
    }
};

TEST_F(AuthorMarkFixture, ClockRestartsAndComesToRest)
{
    const auto clock = AuthorMarkClock::shared();
    EXPECT_EQ(clock, AuthorMarkClock::shared());
    EXPECT_FALSE(clock->running());
    clock->play();
    EXPECT_TRUE(clock->running());
    sim->clock().advance(1.0);
    clock->play();
    const Duration second = clock->start();
    EXPECT_EQ(second, sim->clock().uptime());
    sim->clock().advance(3.0);  // 4 s after the first tap: the first reset is ignored
    EXPECT_TRUE(clock->running());
    EXPECT_NEAR(clock->elapsed(), 3.0, 1e-9);
    sim->clock().advance(0.2);
    EXPECT_FALSE(clock->running());
    EXPECT_EQ(clock->start(), second);
}

TEST_F(AuthorMarkFixture, TapsPlayTheClockUnlessMotionIsReduced)
{
    const auto clock = AuthorMarkClock::shared();
    AuthorMark mark(48, true, warmStartInk, clock);
    AuthorMark still(48, false, warmStartInk, clock);
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("光标与稻穗"));
    EXPECT_EQ(mark.size(), QSize(48, 48));

    sim->simWorkspace().setReduceMotion(true);
    click(mark);
    EXPECT_FALSE(clock->running());
    EXPECT_EQ(clock->generation(), 0u);
    EXPECT_EQ(mark.pictureTime(), finishedTime);

    sim->simWorkspace().setReduceMotion(false);
    click(mark);
    EXPECT_TRUE(clock->running());
    EXPECT_TRUE(mark.frameTimerRunning());
    EXPECT_FALSE(still.frameTimerRunning());
    sim->clock().advance(0.3);
    EXPECT_NEAR(mark.pictureTime(), 0.3, 1e-9);
    EXPECT_EQ(still.pictureTime(), finishedTime);
    sim->clock().advance(3.0);
    EXPECT_FALSE(mark.frameTimerRunning());
    EXPECT_EQ(mark.pictureTime(), finishedTime);
}

TEST_F(AuthorMarkFixture, EmblemsOnOneClockMoveInStepAndIdleOnesCostNothing)
{
    const auto clock = AuthorMarkClock::shared();
    const std::size_t before = sim->clock().pending();
    AuthorMark a(48, true, warmStartInk, clock);
    AuthorMark b(48, true, warmStartInk, clock);
    EXPECT_FALSE(a.frameTimerRunning());
    EXPECT_EQ(sim->clock().pending(), before);

    clock->play();
    for (double step : {0.05, 0.4, 0.6, 1.0}) {
        sim->clock().advance(step);
        EXPECT_EQ(a.grab().toImage(), b.grab().toImage()) << step;
    }
    sim->clock().advance(3.2);
    EXPECT_FALSE(a.frameTimerRunning());
    EXPECT_FALSE(b.frameTimerRunning());
    // At rest the picture is the finished one.
    EXPECT_EQ(a.grab().toImage().convertToFormat(QImage::Format_ARGB32),
              render(48, finishedTime, warmStartInk, a.devicePixelRatioF()).convertToFormat(QImage::Format_ARGB32));
}
