// The program from its bundle runs its works page test on an X server of the test's own under a
// real window manager: the settings window opens on the works page, the pointer moves and clicks
// through XTEST onto the avatar, the sound plays on the virtual sink of a machine without sound,
// and the run ends by itself with status 0. The page is caught for a reviewer while its first
// check has just passed.

#include "ProgramOnX11.h"
#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The root window's pixels, read over an X connection of the test's own in one request: quick
// enough to catch the page while the program goes on (a paused program would see its own waits
// run out; starting another program to read the screen takes seconds on a busy machine).
QImage rootImage(const QString& display)
{
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    QImage image;
    const xcb_screen_t* screen = xcb_connection_has_error(c) ? nullptr : xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen && screen->root_depth == 24) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(c,
                                                           xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                                                         screen->width_in_pixels, screen->height_in_pixels, ~0u),
                                                           nullptr);
        const int width = screen->width_in_pixels, height = screen->height_in_pixels;
        if (reply && xcb_get_image_data_length(reply) >= width * height * 4)
            image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
        std::free(reply);
    }
    xcb_disconnect(c);
    return image;
}

}  // namespace

TEST(CorvelSelfTestOnX11, TheAvatarTestPassesOnTheRealServerWithThePointerMovedThroughXtest)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    const QString pointerBefore = server->xdotool({QStringLiteral("getmouselocation")});

    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, temp));
    app.start(program, {QStringLiteral("--self-test-corvel")});
    ASSERT_TRUE(app.waitForStarted());

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/selftest"));
    QDir().mkpath(folder);
    const QString shot = folder + QStringLiteral("/x11-works-page.png");
    QFile::remove(shot);
    QString output;
    bool taken = false;
    QElapsedTimer timer;
    timer.start();
    while (app.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        while (app.waitForReadyRead(0)) { }
        output += QString::fromUtf8(app.readAllStandardOutput());
        // The page is open and swaying: its picture.
        if (!taken && output.contains(QStringLiteral("打开这一页，头像慢慢摇起来"))) {
            taken = true;
            rootImage(server->display()).save(shot);
        }
        app.waitForFinished(20);
    }
    ASSERT_EQ(app.state(), QProcess::NotRunning) << output.toStdString();
    output += QString::fromUtf8(app.readAllStandardOutput());
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString() << log.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << log.toStdString();
    EXPECT_EQ(lines.back(), QStringLiteral("7 passed, 0 failed")) << output.toStdString() << log.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 鼠标移到头像上：放大 15%，不再摇"))) << output.toStdString();
    // The run left the pointer below the avatar: it was moved on the X server itself.
    EXPECT_NE(server->xdotool({QStringLiteral("getmouselocation")}), pointerBefore);

    ASSERT_TRUE(taken) << output.toStdString();
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    // The settings window covers part of the black root window.
    int drawn = 0;
    for (int y = 0; y < screen.height(); y += 8)
        for (int x = 0; x < screen.width(); x += 8) drawn += screen.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(drawn, 1000);
}
