// The program from its bundle runs its terminal paste and composition self-tests on an X server of
// the test's own under a real window manager: the terminal test starts a real xterm on a real
// pseudo-terminal and pastes into it four ways; the composition test types into the clipboard
// panel's search field on the real server, and the panel is caught for a reviewer while the
// marked text is in the field (the program is paused meanwhile).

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
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <map>

namespace PasteSelfTestsOnX11 {

// Runs the program with `argument` until it ends by itself (at most `limit`), calling `watch`
// with the output so far between rounds; what it printed, and its log.
struct SelfTestRun {
    QString output;
    QString log;
    int exitCode = -1;
    bool ended = false;
};

SelfTestRun runPasteSelfTest(XServer& server, const QString& argument,
                             const std::function<void(QProcess&, const QString&)>& watch, std::chrono::milliseconds limit)
{
    SelfTestRun run;
    const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
    EXPECT_TRUE(QFile::exists(program)) << program.toStdString();
    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(server, temp));
    app.start(program, {argument});
    if (!app.waitForStarted()) return run;
    QElapsedTimer timer;
    timer.start();
    while (app.state() != QProcess::NotRunning && timer.elapsed() < limit.count()) {
        while (app.waitForReadyRead(0)) { }
        run.output += QString::fromUtf8(app.readAllStandardOutput());
        run.log += QString::fromUtf8(app.readAllStandardError());
        watch(app, run.output);
        app.waitForFinished(5);
    }
    run.ended = app.state() == QProcess::NotRunning;
    if (!run.ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    run.output += QString::fromUtf8(app.readAllStandardOutput());
    run.log += QString::fromUtf8(app.readAllStandardError());
    run.exitCode = app.exitCode();
    return run;
}

QString selfTestScreenshotFolder()
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/selftest"));
    QDir().mkpath(folder);
    return folder;
}

}  // namespace PasteSelfTestsOnX11

TEST(TerminalSelfTestOnX11, EveryPasteReachesARealXtermAsOneBracketedPaste)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) GTEST_SKIP() << "xterm is not installed";
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);

    // For a reviewer: the xterm with the reader in it, once the first paste has been checked.
    const QString shot = PasteSelfTestsOnX11::selfTestScreenshotFolder() + QStringLiteral("/x11-terminal-paste.png");
    QFile::remove(shot);
    bool taken = false;
    const PasteSelfTestsOnX11::SelfTestRun run = PasteSelfTestsOnX11::runPasteSelfTest(
        *server, QStringLiteral("--self-test-terminal"),
        [&](QProcess& app, const QString& output) {
            if (taken || !output.contains(QStringLiteral("原生粘贴：\"ls -l\""))) return;
            taken = true;
            ::kill(pid_t(app.processId()), SIGSTOP);
            server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), shot});
            ::kill(pid_t(app.processId()), SIGCONT);
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(run.ended) << run.output.toStdString() << run.log.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.log.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << run.log.toStdString();
    EXPECT_EQ(lines.back(), QStringLiteral("36 passed, 0 failed")) << run.output.toStdString();
    // Every paste passed, the native one too: xterm's own Shift+Insert, not a control character.
    EXPECT_FALSE(run.output.contains(QStringLiteral("❌"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("✅ 原生粘贴：\"ls -l\""))) << run.output.toStdString();
    // The xterm went with its window: no terminal is left on the server.
    EXPECT_TRUE(waitUntil([&] {
        for (const x11tests::XWindow& w : x11tests::windowTree(*server))
            if (w.windowClass.contains(QLatin1String("xterm"), Qt::CaseInsensitive)) return false;
        return true;
    })) << "an xterm is still on the server";
}

TEST(CompositionSelfTestOnX11, TheClipboardPanelKeepsTheMarkedTextOnTheRealServer)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);

    // The panel's frame, as the window manager places it, is watched for the one-point narrowing
    // that the test makes while the composition is in progress.
    xcb_connection_t* c = xcb_connect(server->display().toUtf8().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // The file search panel comes first (when this build has it), then the clipboard panel.
    const QString filesShot = PasteSelfTestsOnX11::selfTestScreenshotFolder() + QStringLiteral("/x11-composition-files.png");
    const QString shot = PasteSelfTestsOnX11::selfTestScreenshotFolder() + QStringLiteral("/x11-composition.png");
    QFile::remove(filesShot);
    QFile::remove(shot);
    std::map<xcb_window_t, QSize> sizes;
    bool taken = false;
    bool filesTaken = false;
    const PasteSelfTestsOnX11::SelfTestRun run = PasteSelfTestsOnX11::runPasteSelfTest(
        *server, QStringLiteral("--self-test-composition"),
        [&](QProcess& app, const QString& output) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                    const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                    const QSize size(configure->width, configure->height);
                    const auto it = sizes.find(configure->window);
                    const bool narrowed = it != sizes.end() && it->second.width() == size.width() + 1
                                          && it->second.height() == size.height() && size.width() > 100;
                    sizes[configure->window] = size;
                    // The file search variant has ended (or was skipped) before the clipboard
                    // panel's composition starts.
                    const bool clipboardPanel = output.contains(QStringLiteral("文件搜索：确认汉字后按已上屏内容搜索"))
                                                || output.contains(QStringLiteral("跳过：这个版本还不包含文件搜索"));
                    bool& done = clipboardPanel ? taken : filesTaken;
                    if (narrowed && !done) {
                        done = true;
                        // The field is painted with the marked text right after the resize.
                        QElapsedTimer paint;
                        paint.start();
                        while (paint.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                        ::kill(pid_t(app.processId()), SIGSTOP);
                        server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
                                     clipboardPanel ? shot : filesShot});
                        ::kill(pid_t(app.processId()), SIGCONT);
                    }
                }
                std::free(event);
            }
        },
        std::chrono::seconds(60));
    xcb_disconnect(c);
    ASSERT_TRUE(run.ended) << run.output.toStdString() << run.log.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("✅ 剪贴板搜索：刷新期间保留组字和焦点"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("✅ 剪贴板搜索：确认汉字后按已上屏内容搜索"))) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.log.toStdString();

    ASSERT_TRUE(taken) << "the panel was never narrowed during the composition";
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    // The panel covers part of the black root window.
    int drawn = 0;
    for (int y = 0; y < screen.height(); y += 8)
        for (int x = 0; x < screen.width(); x += 8) drawn += screen.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(drawn, 500);
}
