// The program from its bundle runs its window snapping self-test on an X server of the test's own:
// one screen, openbox with one desktop and no key bindings of its own, pcmanfm as the desktop's
// folder handler and an xterm beside it for snap assist to offer. The run opens its folder in
// pcmanfm, moves that real window with the Win keys it sends through XTEST, and ends by itself.
// The screen is saved while the window sits where the last shortcut step left it.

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
#include <cstring>
#include <optional>

namespace window_self_test_on_x11 {

// One desktop, so that a move never lands on another one, and no key bindings: Super+Shift+Up
// stays the program's.
const char openboxConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name)
{
    auto reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

// The active window (the window manager's _NET_ACTIVE_WINDOW) and its title.
struct Active {
    xcb_window_t window = 0;
    QString title;
};

Active activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t active, xcb_atom_t name, xcb_atom_t utf8)
{
    Active a;
    auto reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!reply) return a;
    if (xcb_get_property_value_length(reply) == 4) a.window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    if (!a.window) return a;
    auto title = xcb_get_property_reply(c, xcb_get_property(c, 0, a.window, name, utf8, 0, 256), nullptr);
    if (!title) return a;
    a.title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title)), xcb_get_property_value_length(title));
    std::free(title);
    return a;
}

// The window's size; none once it is gone.
std::optional<QSize> sizeOf(xcb_connection_t* c, xcb_window_t window)
{
    auto reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!reply) return std::nullopt;
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}

}  // namespace window_self_test_on_x11

using namespace window_self_test_on_x11;

TEST(WindowSelfTestOnX11, TheShortcutsMoveTheFileManagersWindowOnOneScreenAndTheDragTestIsSkipped)
{
    for (const char* tool : {"pcmanfm", "xterm", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    TempFolder temp;
    const QString rc = temp.file(QStringLiteral("openbox-rc.xml"));
    {
        QFile file(rc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(openboxConfig);
    }
    QString why;
    auto server = XServer::start(&why, QStringLiteral("1280x1024x24"), {QStringLiteral("--config-file"), rc});
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    xcb_connection_t* c = xcb_connect(server->display().toUtf8().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t active = atomNamed(c, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t name = atomNamed(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomNamed(c, "UTF8_STRING");

    // Another application's window for snap assist to offer.
    const int term = server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x15+700+500")});
    ASSERT_TRUE(waitUntil([&] { return activeWindow(c, root, active, name, utf8).window != 0; }, std::chrono::seconds(20)));

    // pcmanfm handles folders for this user, and is the only file manager the desktop has.
    QProcessEnvironment env = x11tests::programEnvironment(*server, temp);
    env.insert(QStringLiteral("XDG_DATA_DIRS"),
               x11tests::dataFoldersWith(temp, {QStringLiteral("pcmanfm.desktop"), QStringLiteral("debian-xterm.desktop")}));
    ASSERT_TRUE(QDir().mkpath(temp.file(QStringLiteral("config"))));
    {
        QFile list(temp.file(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\ninode/directory=pcmanfm.desktop\n");
    }
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program, {QStringLiteral("--self-test-window")});
    ASSERT_TRUE(app.waitForStarted());

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/selftest"));
    QDir().mkpath(folder);
    const QString shot = folder + QStringLiteral("/x11-after-window-test.png");
    QFile::remove(shot);

    // The file manager's window on the test's folder, once it is in front.
    xcb_window_t manager = 0;
    QString managerTitle;
    bool taken = false;
    QString output;
    QElapsedTimer timer;
    timer.start();
    while (app.state() != QProcess::NotRunning && timer.elapsed() < 40000) {
        if (!manager) {
            const Active now = activeWindow(c, root, active, name, utf8);
            if (now.title.startsWith(QStringLiteral("Tovrane分屏自测-"))) manager = now.window, managerTitle = now.title;
        }
        while (app.waitForReadyRead(0)) { }
        output += QString::fromUtf8(app.readAllStandardOutput());
        // The last shortcut step (Super+Shift+Up) stretches the window restored by the step before:
        // caught while the program waits for it to settle, before its clean-up closes it.
        if (manager && !taken && output.contains(QStringLiteral("Super+↓ 从最大化恢复"))) {
            // Restored, the window is 600 high with its frame; as high as the 1024 screen after it.
            const std::optional<QSize> size = sizeOf(c, manager);
            if (size && size->height() > 800) {
                ::kill(pid_t(app.processId()), SIGSTOP);
                // The file manager draws its new size meanwhile.
                QElapsedTimer pause;
                pause.start();
                while (pause.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                server->run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), shot});
                ::kill(pid_t(app.processId()), SIGCONT);
                taken = true;
            }
        }
        app.waitForFinished(1);
    }
    const bool ended = app.state() == QProcess::NotRunning;
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    output += QString::fromUtf8(app.readAllStandardOutput());
    const QString log = QString::fromUtf8(app.readAllStandardError());
    ASSERT_TRUE(ended) << output.toStdString() << log.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString() << log.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected{QStringLiteral("✅ Super+← 分到左半边"),
                               QStringLiteral("✅ 分屏后在另一半弹出贴靠助手"),
                               QStringLiteral("✅ Esc 关掉贴靠助手"),
                               QStringLiteral("✅ Super+↑ 左半边变成左上四分之一"),
                               QStringLiteral("✅ Super+↓ 回到左半边"),
                               QStringLiteral("✅ Super+→ 恢复原来的大小和位置"),
                               QStringLiteral("✅ Super+↑ 最大化"),
                               QStringLiteral("✅ Super+↓ 从最大化恢复"),
                               QStringLiteral("✅ Super+Shift+↑ 拉到和屏幕一样高"),
                               QStringLiteral("没有左右相邻的两块屏幕，跳过拖动测试"),
                               QStringLiteral("跳过 21 项：没有左右相邻的两块屏幕"),
                               QStringLiteral("9 passed, 0 failed, 21 skipped")};
    for (const QString& line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << output.toStdString() << log.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("移到另一块屏幕"))) << "one screen";
    EXPECT_FALSE(output.contains(QStringLiteral("❌"))) << output.toStdString();
    EXPECT_FALSE(managerTitle.isEmpty()) << "the file manager's window came to the front";
    // The clean-up closed the file manager's window of the test's folder.
    EXPECT_TRUE(waitUntil([&] { return !manager || !sizeOf(c, manager); }, std::chrono::seconds(10)));
    xcb_disconnect(c);
    server->kill(term);
    EXPECT_TRUE(taken) << "the screen was saved after the last shortcut step";
    const QImage screen(shot);
    EXPECT_FALSE(screen.isNull()) << shot.toStdString();
}
