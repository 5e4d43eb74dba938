#include "Platform/Sim/SimHost.h"
#include "Shared/AppBundle.h"
#include "support/TestPaths.h"
#include "Works/AuthorAvatar.h"
#include "Works/AuthorMarkArt.h"
#include "Works/AuthorMarkClock.h"
#include "Works/AvatarMotion.h"
#include "Works/CorvelBackdrop.h"
#include "Works/WarmPalette.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <QSize>
#include <gtest/gtest.h>

namespace {

// The portrait of the build's bundle (the test executable runs outside it).
QImage testPortrait()
{
    return QImage(AppBundle::at(TestPaths::bundle()).resourcePath(QStringLiteral("images/AuthorAvatar.png")));
}

QString outputFolder()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/corvel"));
    QDir().mkpath(folder);
    return folder;
}

void save(const QImage& image, const char* name)
{
    const QString path = outputFolder() + QLatin1Char('/') + QLatin1String(name);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// Pixels that differ from the first one: something was drawn.
int drawnPixels(const QImage& image)
{
    const QImage im = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb ground = im.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) n += im.pixel(x, y) != ground;
    return n;
}

}  // namespace

TEST(CorvelArtScreenshots, EmblemStrip)
{
    const double times[] = {0.05, 0.3, 0.6, 0.9, 1.2, 1.75, AuthorMarkArt::finishedTime};
    for (double size : {22.0, 128.0}) {
        const double dpr = 2, gap = 8;
        const int cell = int(size + 2 * gap);
        QImage strip(int(cell * 7 * dpr), int(cell * dpr), QImage::Format_ARGB32);
        strip.setDevicePixelRatio(dpr);
        strip.fill(QColor(250, 246, 238));
        QPainter painter(&strip);
        for (int i = 0; i < 7; ++i) {
            const QImage frame = AuthorMarkArt::render(size, times[i], AuthorMarkArt::warmStartInk, dpr);
            EXPECT_GT(drawnPixels(frame), 0) << size << " t=" << times[i];
            painter.drawImage(QPointF(i * cell + gap, gap), frame);
        }
        painter.end();
        save(strip, size < 50 ? "emblem-strip-22.png" : "emblem-strip-128.png");
    }
}

TEST(CorvelArtScreenshots, AvatarStates)
{
    SimHost::Scope sim;
    const auto clock = AuthorMarkClock::shared();
    const auto motion = std::make_shared<AvatarMotion>(std::nullopt);
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, WarmPalette::day().sky[1]);
    window.setPalette(palette);
    const int side = AuthorAvatar::outerSide(64);
    window.resize(side, side);
    auto* avatar = new AuthorAvatar(64, true, clock, motion, testPortrait(), &window);
    window.show();
    const auto frames = [&](double seconds) {
        for (int i = 0; i < int(seconds * 58); ++i) {
            sim->clock().advance(1.0 / 58);
            avatar->grab();  // one frame drawn
        }
    };
    frames(0.6);
    save(window.grab().toImage(), "avatar-rest.png");
    const QPointF centre = avatar->portraitRect().center();
    QMouseEvent move(QEvent::MouseMove, centre, avatar->mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(avatar, &move);
    frames(0.4);
    EXPECT_TRUE(motion->lively());
    EXPECT_TRUE(motion->hovering());
    EXPECT_DOUBLE_EQ(motion->lift(), 1.15);
    save(window.grab().toImage(), "avatar-hovered.png");
    motion->hover(false);
    frames(0.5);
    clock->play();
    frames(0.12);
    save(window.grab().toImage(), "avatar-mid-pop.png");
    window.hide();
}

TEST(CorvelArtScreenshots, BackdropDayAndDusk)
{
    SimHost::Scope sim;
    struct Variant {
        const char* file;
        QColor window;
    };
    for (const Variant v :
         {Variant{"backdrop-day.png", QColor(236, 236, 236)}, Variant{"backdrop-dusk.png", QColor(30, 30, 30)}}) {
        CorvelBackdrop backdrop(true, 190);
        QPalette palette;
        palette.setColor(QPalette::Window, v.window);
        backdrop.setPalette(palette);
        backdrop.resize(800, 560);
        sim->clock().advance(12.5);
        const QImage image = backdrop.grab().toImage();
        EXPECT_EQ(image.size(), QSize(800, 560) * backdrop.devicePixelRatioF());
        save(image, v.file);
    }
}
