#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Works/CorvelBackdrop.h"
#include "Works/SceneCanvas.h"
#include "Works/WarmPalette.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <QSize>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    p.setColor(QPalette::WindowText, Qt::white);
    return p;
}

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(236, 236, 236));
    p.setColor(QPalette::WindowText, Qt::black);
    return p;
}

// Within the rounding of a gradient's first row.
bool close(QRgb pixel, const QColor& expected)
{
    return std::abs(qRed(pixel) - expected.red()) <= 2 && std::abs(qGreen(pixel) - expected.green()) <= 2
           && std::abs(qBlue(pixel) - expected.blue()) <= 2;
}

QImage picture(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

QImage sceneAt(double t, QSize size, double inset)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SceneCanvas::draw(painter, QSizeF(size), t, WarmPalette::day(), inset);
    return image;
}

}  // namespace

TEST(WarmPalette, DayAndDuskHoldTheirColours)
{
    const auto& day = WarmPalette::day();
    const auto& dusk = WarmPalette::dusk();
    struct Case {
        const char* name;
        QColor actual, expected;
    };
    const Case cases[] = {
        {"day sky top", day.sky[0], rgb(1.00, 0.96, 0.87)},
        {"day sky bottom", day.sky[2], rgb(0.98, 0.70, 0.43)},
        {"day glow", day.glow, rgb(1, 1, 1, 0.7)},
        {"day ink", day.ink, rgb(0.36, 0.19, 0.06)},
        {"day chip", day.chip, rgb(1, 1, 1, 0.55)},
        {"day wheatFront", day.wheatFront, rgb(0.80, 0.50, 0.18, 0.85)},
        {"day bird = ink at 0.4", day.bird, rgb(0.36, 0.19, 0.06, 0.4)},
        {"day accent", day.accent, rgb(0.93, 0.42, 0.22)},
        {"dusk sky middle", dusk.sky[1], rgb(0.80, 0.36, 0.19)},
        {"dusk glow", dusk.glow, rgb(1.00, 0.70, 0.40, 0.6)},
        {"dusk inkSoft", dusk.inkSoft, rgb(1.00, 0.86, 0.72)},
        {"dusk iconStroke", dusk.iconStroke, rgb(1, 1, 1, 0.35)},
        {"dusk wheatBack", dusk.wheatBack, rgb(1.00, 0.78, 0.46, 0.5)},
        {"dusk mote", dusk.mote, rgb(1.00, 0.95, 0.80)},
        {"dusk bird = ink at 0.4", dusk.bird, rgb(1.00, 0.96, 0.90, 0.4)},
        {"dusk halo", dusk.halo, rgb(0.86, 0.42, 0.20)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual.rgba64(), c.expected.rgba64()) << c.name;
    EXPECT_EQ(&WarmPalette::forPalette(darkPalette()), &dusk);
    EXPECT_EQ(&WarmPalette::forPalette(lightPalette()), &day);
}

TEST(CorvelBackdrop, NoiseGivesTheBirdsTheirSpeedsAndPhases)
{
    const double speeds[] = {19.809020633038017, 15.388500772591215, 19.21936704876134};
    const double phases[] = {0.10668527978123166, 0.9894085787964286, 0.3261829214679892};
    for (int b = 0; b < 3; ++b) {
        EXPECT_DOUBLE_EQ(14 + 8 * SceneCanvas::noise(b, 21), speeds[b]) << b;
        EXPECT_DOUBLE_EQ(SceneCanvas::noise(b, 22), phases[b]) << b;
    }
}

TEST(CorvelBackdrop, WheatLeavesTheCentreClear)
{
    // 800 wide with the 190-point sidebar: clear centre 495, half-width 170.
    for (double t : {0.0, 3.5, 1234.25}) {
        const auto scene = SceneCanvas::scene(QSizeF(800, 560), t, 190);
        ASSERT_FALSE(scene.back.empty());
        ASSERT_FALSE(scene.front.empty());
        for (const auto* row : {&scene.back, &scene.front})
            for (const auto& stalk : *row) EXPECT_FALSE(stalk.x >= 325 && stalk.x <= 665) << "stalk at " << stalk.x << " t=" << t;
    }
    // The inset as wide as the canvas: the clear half-width is 0, every stalk stands.
    const auto full = SceneCanvas::scene(QSizeF(800, 560), 0, 800);
    EXPECT_EQ(full.back.size(), std::size_t(800 / 60 + 2));
    EXPECT_EQ(full.front.size(), std::size_t(800 / 84 + 2));
    EXPECT_EQ(SceneCanvas::clearHalfWidth(800, 800), 0);
}

TEST(CorvelBackdrop, EdgeSizes)
{
    // Under 30 points: no motes, and each row still has its two stalk positions.
    const auto narrow = SceneCanvas::scene(QSizeF(29, 300), 10, 29);
    EXPECT_TRUE(narrow.motes.empty());
    EXPECT_EQ(narrow.back.size(), 2u);
    EXPECT_EQ(narrow.front.size(), 2u);
    EXPECT_EQ(SceneCanvas::scene(QSizeF(30, 300), 10, 0).motes.size(), 1u);
    // A width that is no number of ordinary size: nothing but the sky.
    for (double w : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        const auto none = SceneCanvas::scene(QSizeF(w, 300), 10, 0);
        EXPECT_TRUE(none.back.empty() && none.front.empty() && none.birds.empty() && none.motes.empty()) << w;
    }
}

TEST(CorvelBackdrop, BirdsOnlyRightOfFortyPercent)
{
    int seen = 0;
    for (double t = 0; t < 200; t += 0.37) {
        for (const auto& bird : SceneCanvas::scene(QSizeF(800, 560), t, 190).birds) {
            EXPECT_GT(bird.body.x(), 0.4 * 800) << "t=" << t;
            EXPECT_GT(bird.alpha, 0);
            EXPECT_LE(bird.alpha, 1);
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
    // At t = 0 each bird is at p·span − 60.
    const auto still = SceneCanvas::scene(QSizeF(800, 560), 0, 190);
    for (const auto& bird : still.birds) EXPECT_DOUBLE_EQ(bird.body.x(), SceneCanvas::noise(bird.index, 22) * 920 - 60);
}

TEST(CorvelBackdrop, MotesRiseAndFade)
{
    const QSizeF size(600, 400);
    const auto a = SceneCanvas::scene(size, 100, 0);
    const auto b = SceneCanvas::scene(size, 100.5, 0);
    ASSERT_EQ(a.motes.size(), 20u);
    int rose = 0;
    for (std::size_t i = 0; i < a.motes.size(); ++i) {
        EXPECT_GE(a.motes[i].alpha, 0);
        EXPECT_LE(a.motes[i].alpha, 1);
        EXPECT_GT(a.motes[i].centre.y(), 400 - 0.75 * 400 - 1e-9);
        EXPECT_LE(a.motes[i].centre.y(), 400);
        if (b.motes[i].centre.y() < a.motes[i].centre.y()) ++rose;
    }
    EXPECT_GE(rose, 18);  // all but one that wrapped round to the bottom
}

class BackdropFixture : public ::testing::Test {
protected:
    SimHost::Scope sim;
};

TEST_F(BackdropFixture, PausedOrReduceMotionShowsTheStillPicture)
{
    CorvelBackdrop backdrop(false, 190);
    backdrop.setPalette(lightPalette());
    backdrop.resize(800, 560);
    EXPECT_TRUE(backdrop.paused());
    EXPECT_FALSE(backdrop.scene()->canvas()->frameTimerRunning());
    const QImage first = picture(backdrop);
    sim->clock().advance(7.3);
    EXPECT_EQ(picture(backdrop), first);
    // The canvas layer is exactly the t = 0 scene.
    EXPECT_EQ(picture(*backdrop.scene()->canvas()), sceneAt(0, QSize(800, 560), 190));

    backdrop.setAnimating(true);
    EXPECT_FALSE(backdrop.paused());
    EXPECT_TRUE(backdrop.scene()->canvas()->frameTimerRunning());
    EXPECT_NE(backdrop.scene()->canvas()->sceneTime(), 0);
    const QImage moving = picture(backdrop);
    sim->clock().advance(0.5);
    EXPECT_NE(picture(backdrop), moving);

    // Reduce motion switched on while it runs stops it at the still picture; off again resumes.
    sim->simWorkspace().setReduceMotion(true);
    EXPECT_TRUE(backdrop.paused());
    EXPECT_FALSE(backdrop.scene()->canvas()->frameTimerRunning());
    EXPECT_EQ(picture(backdrop), first);
    sim->simWorkspace().setReduceMotion(false);
    EXPECT_FALSE(backdrop.paused());
    EXPECT_TRUE(backdrop.scene()->canvas()->frameTimerRunning());
}

TEST_F(BackdropFixture, FollowsTheColourSchemeWithoutReopening)
{
    CorvelBackdrop backdrop(false, 190);
    backdrop.resize(400, 300);
    backdrop.setPalette(lightPalette());
    EXPECT_TRUE(close(picture(backdrop).pixel(2, 0), WarmPalette::day().sky[0]));
    backdrop.setPalette(darkPalette());
    EXPECT_TRUE(close(picture(backdrop).pixel(2, 0), WarmPalette::dusk().sky[0]));
    // It takes no input.
    EXPECT_TRUE(backdrop.testAttribute(Qt::WA_TransparentForMouseEvents));
}
