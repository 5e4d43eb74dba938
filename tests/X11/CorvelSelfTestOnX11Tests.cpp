// The program from its bundle runs its works page test on an X server of the test's own under a
// real window manager: the settings window opens on the works page, the pointer moves and clicks
// through XTEST onto the avatar, the sound plays on the virtual sink of a machine without sound,
// and the run ends by itself with status 0. The page is caught for a reviewer while its first
// check has just passed (the program is paused meanwhile).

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

#include <csignal>

TEST(CorvelSelfTestOnX11, TheAvatarTestPassesOnTheRealServerWithThePointerMovedThroughXtest)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) GTEST_SKIP() << why.toStdString();
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    const QString pointerBefore = server->run({QStringLiteral("xdotool"), QStringLiteral("getmouselocation")});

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
        while (app.waitForReadyRead(0)) {}
        output += QString::fromUtf8(app.readAllStandardOutput());
        // The page is open and swaying: its picture, with the program held still.
        if (!taken && output.contains(QStringLiteral("打开这一页，头像慢慢摇起来"))) {
            taken = true;
            ::kill(pid_t(app.processId()), SIGSTOP);
            server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), shot});
            ::kill(pid_t(app.processId()), SIGCONT);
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
    EXPECT_NE(server->run({QStringLiteral("xdotool"), QStringLiteral("getmouselocation")}), pointerBefore);

    ASSERT_TRUE(taken) << output.toStdString();
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    // The settings window covers part of the black root window.
    int drawn = 0;
    for (int y = 0; y < screen.height(); y += 8)
        for (int x = 0; x < screen.width(); x += 8) drawn += screen.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(drawn, 1000);
}
