// The program from its bundle runs its keyboard self-test on an X server of the test's own under a
// real window manager: the test window comes up, takes the focus, and the run ends by itself with
// status 0 and the summary for tools last. The window is caught while it holds the focus (the
// program is paused meanwhile) and the screen is saved for a reviewer.

#include "ProgramOnX11.h"
#include "SuperKeyGrab.h"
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

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The title of the window that has the focus now (the window manager's _NET_ACTIVE_WINDOW).
QString activeTitle(xcb_connection_t* c, xcb_window_t root, xcb_atom_t active, xcb_atom_t name, xcb_atom_t utf8)
{
    auto reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply) return {};
    xcb_window_t window = 0;
    if (xcb_get_property_value_length(reply) == 4) window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    if (!window) return {};
    auto title = xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, utf8, 0, 256), nullptr);
    if (!title) return {};
    const QString text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title)),
                                           xcb_get_property_value_length(title));
    std::free(title);
    return text;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

// The program in the bundle the build made.
QString bundledProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
}

}  // namespace

TEST(SelfTestOnX11, TheKeyboardRunTakesTheFocusInItsTestWindowAndEndsWithStatusZero)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString program = bundledProgram();
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    xcb_connection_t* c = xcb_connect(server->display().toUtf8().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t name = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");

    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, temp));
    app.start(program, {QStringLiteral("--self-test-keyboard")});
    ASSERT_TRUE(app.waitForStarted());

    const QString title = QStringLiteral("Tovrane 自测中，请不要操作键盘和鼠标");
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/selftest"));
    QDir().mkpath(folder);
    const QString shot = folder + QStringLiteral("/test-window.png");
    QFile::remove(shot);
    const QString keysShot = folder + QStringLiteral("/x11-text-keys.png");
    QFile::remove(keysShot);
    QString output;
    bool keysTaken = false;
    bool focused = false;
    bool drawn = false;
    QElapsedTimer timer;
    timer.start();
    // The window holds the focus only for as long as the run needs to see it: watched closely.
    while (app.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        if (!drawn && activeTitle(c, root, active, name, utf8) == title) {
            focused = true;
            ::kill(pid_t(app.processId()), SIGSTOP);
            // The window manager draws the frame and its title meanwhile.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), shot});
            ::kill(pid_t(app.processId()), SIGCONT);
            // Focused before its first paint (a loaded machine): looked at again while it holds the focus.
            const QImage taken(shot);
            drawn = !taken.isNull() && taken.pixel(taken.rect().center()) != qRgb(0, 0, 0);
            if (!drawn) {
                QElapsedTimer later;
                later.start();
                while (later.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        // After the redo, the text view as the keys left it (the window goes away with the run).
        while (app.waitForReadyRead(0)) { }
        output += QString::fromUtf8(app.readAllStandardOutput());
        if (!keysTaken && output.contains(QStringLiteral("Ctrl+Y 重做"))) {
            keysTaken = true;
            ::kill(pid_t(app.processId()), SIGSTOP);
            server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), keysShot});
            ::kill(pid_t(app.processId()), SIGCONT);
        }
        app.waitForFinished(1);
    }
    xcb_disconnect(c);
    ASSERT_EQ(app.state(), QProcess::NotRunning);
    output += QString::fromUtf8(app.readAllStandardOutput());
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString() << log.toStdString();
    EXPECT_TRUE(focused) << log.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Tovrane 自测开始。键盘类型："))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("❌"))) << output.toStdString();
    // The keys left through XTEST and came back from the X server into the test window.
    EXPECT_EQ(lines.back(), QStringLiteral("26 passed, 0 failed"));
    EXPECT_TRUE(keysTaken);
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    // Something was drawn on the black root window: the window's frame at least (on a loaded
    // machine the run may end before the window has painted its inside).
    bool drawnSomewhere = false;
    for (int y = 0; y < screen.height() && !drawnSomewhere; y += 4)
        for (int x = 0; x < screen.width() && !drawnSomewhere; x += 4) drawnSomewhere = screen.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_TRUE(drawnSomewhere);
    if (!drawn) std::fprintf(stderr, "the test window's inside was not painted while it had the focus\n");
}

// Where the desktop keeps the Super key alone for itself (a grab of Super with no modifiers, as a
// desktop whose overview opens on Super holds), the Control key the program passes on leaves it as
// Super and never reaches the test window: that check is counted as skipped with its reason, not as
// failed, and the rest of the run passes.
// A combination that another program holds as its own shortcut (a passive grab of it, as a
// desktop's global shortcuts are held) never reaches the program when the user presses it: the
// check of it is skipped with that reason rather than passed by the self-test's own input.
TEST(SelfTestOnX11, ACombinationTheDesktopHoldsIsSkippedWithTheReason)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString program = bundledProgram();
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    // Super+V, held by another client before the program starts (as a desktop's clipboard tool
    // holds it).
    xcb_connection_t* desktop = xcb_connect(server->display().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(desktop));
    struct Disconnect {
        xcb_connection_t* c;
        ~Disconnect() { xcb_disconnect(c); }
    } disconnect{desktop};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(desktop)).data->root;
    constexpr xcb_keycode_t v = 55;
    xcb_generic_error_t* error = xcb_request_check(
        desktop, xcb_grab_key_checked(desktop, 1, root, XCB_MOD_MASK_4, v, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, temp));
    app.start(program, {QStringLiteral("--self-test-search")});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(app.waitForFinished(180000));
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    // (The checks of the file manager, which this desktop has none of, are not looked at.)
    EXPECT_TRUE(
        output.contains(QStringLiteral("⏭ 在搜索框里按 Super+V：剪贴板面板打开，搜索框还在：跳过，这个桌面自己用着这个组合键")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("✅ 在搜索框里按 Super+V"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("❌ 在搜索框里按 Super+V"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral(" 1 skipped\n"))) << output.toStdString();
}

TEST(SelfTestOnX11, WhereTheDesktopKeepsTheSuperKeyItsCheckIsSkippedWithTheReason)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString program = bundledProgram();
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    x11tests::SuperKeyGrab desktop(server->display(), x11tests::SuperKeyGrab::Kind::xinput2);
    ASSERT_TRUE(desktop.held());

    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, temp));
    app.start(program, {QStringLiteral("--self-test-keyboard")});
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(app.waitForFinished(180000));
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    const QString log = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString() << log.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("⏭ Ctrl+H 保持原样：跳过，这个桌面把单按 Super 键留给了自己")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("❌"))) << output.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), QStringLiteral("25 passed, 0 failed, 1 skipped")) << output.toStdString();
}
