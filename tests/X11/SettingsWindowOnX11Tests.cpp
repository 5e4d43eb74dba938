// The settings window of the program from its bundle on an X server of the test's own: it opens
// with its Chinese title at launch with --show-settings, Ctrl+F typed on the keyboard focuses its
// search field, an xterm over the whole window hides it and moving the xterm away shows it again
// (the program logs each change of what it sees), and the window manager's close runs the close
// steps while the program keeps running.

#include "ProgramOnX11.h"
#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <utility>

#include <csignal>

#include <sys/types.h>

namespace {

std::optional<x11tests::XWindow> settingsWindow(XServer& server)
{
    for (const auto& window : x11tests::windowTree(server))
        if (window.name == QStringLiteral("Tovrane 设置") && window.frame.width() >= 700) return window;
    return std::nullopt;
}

}  // namespace

TEST(SettingsWindowOnX11, OpensWithItsTitleFindsTheSearchFieldSeesWhetherItIsCoveredAndClosesOnTheWindowManagersClose)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, temp));
    app.start(program, {QStringLiteral("--show-settings")});
    QString log;
    // Whether the program has logged this line since the last call that found one.
    qsizetype seen = 0;
    const auto logged = [&](const QString& line) {
        log += QString::fromUtf8(app.readAllStandardError());
        const qsizetype at = log.indexOf(line, seen);
        if (at < 0) return false;
        seen = at + line.size();
        return true;
    };
    ASSERT_TRUE(app.waitForStarted());
    const auto hangGuard = std::chrono::seconds(60);
    std::optional<x11tests::XWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = settingsWindow(*server)).has_value() || app.state() == QProcess::NotRunning; },
                          hangGuard));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->frame.size(), QSize(720, 580));

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/settings/x11"));
    QDir().mkpath(folder);
    // Grabs of the window, taken once it has changed from before, is painted (not black where the
    // page lies) and two grabs in a row agree.
    const QString grabbed = folder + QStringLiteral("/grab.png");
    const auto grab = [&] {
        server->run({QStringLiteral("import"), QStringLiteral("-window"), window->id, grabbed});
        return QImage(grabbed).convertToFormat(QImage::Format_RGB32);
    };
    const auto settled = [&](const QImage& from) {
        QImage last;
        QImage now;
        const bool ok = waitUntil(
            [&] {
                last = std::exchange(now, grab());
                return !now.isNull() && now == last && now != from && now.pixel(now.rect().center()) != qRgb(0, 0, 0);
            },
            hangGuard);
        return ok ? now : QImage();
    };
    const QImage page = settled(QImage());
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(folder + QStringLiteral("/general-page.png")));

    // The keyboard, mouse and clipboard pages, each opened with a click on its sidebar row (the
    // rows are 34 points apart, the keyboard's centre 60 points below the top of the window's content).
    QImage shown = page;
    server->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});
    const QString client = window->id;
    const struct {
        int y;
        const char* name;
    } pages[] = {{60, "keyboard-page"}, {94, "mouse-page"}, {128, "clipboard-page"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        server->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), client, QStringLiteral("60"),
                         QString::number(p.y), QStringLiteral("click"), QStringLiteral("1")});
        // Settled once the page beside the sidebar has changed (the row's hover alone changes the
        // sidebar first).
        const QRect pageArea(200, 0, 500, 500);
        QImage last;
        QImage opened;
        ASSERT_TRUE(waitUntil(
            [&] {
                last = std::exchange(opened, grab());
                return !opened.isNull() && opened == last && opened.copy(pageArea) != shown.copy(pageArea);
            },
            hangGuard));
        EXPECT_TRUE(opened.save(folder + QLatin1Char('/') + QString::fromLatin1(p.name) + QStringLiteral(".png")));
        shown = opened;
    }

    // Ctrl+F from the keyboard, with the focus elsewhere in the window first.
    server->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});
    server->xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("设置窗口：搜索框获得焦点")); }, hangGuard)) << log.toStdString();

    // Queries typed into the field, each grabbed once the results replace the page rows.
    QImage before = settled(QImage());
    for (const QString& query : {QStringLiteral("ctrl"), QStringLiteral("jianpan"), QStringLiteral("qqqqqq")}) {
        SCOPED_TRACE(query.toStdString());
        server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        server->xdotool({QStringLiteral("type"), query});
        const QImage shot = settled(before);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/search-") + query + QStringLiteral(".png")));
        before = shot;
    }
    QFile::remove(grabbed);
    server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});

    // An xterm over the whole screen, so over the whole window and its decorations, then moved
    // clear of the window (to the bottom right corner; the window is centred). Its size is in
    // characters of its default font (6 × 13 pixels).
    const QString geometry = QStringLiteral("220x82+0+0");
    const int xterm = server->spawn(
        {QStringLiteral("xterm"), QStringLiteral("-title"), QStringLiteral("cover"), QStringLiteral("-geometry"), geometry});
    std::optional<x11tests::XWindow> cover;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& w : x11tests::windowTree(*server))
                if (w.name == QStringLiteral("cover")) cover = w;
            return cover.has_value();
        },
        hangGuard));
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("设置窗口：完全被遮住")); }, hangGuard)) << log.toStdString();
    server->run(
        {QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), folder + QStringLiteral("/covered.png")});
    server->xdotool({QStringLiteral("windowmove"), cover->id, QStringLiteral("1100"), QStringLiteral("900")});
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("设置窗口：可以看见")); }, hangGuard)) << log.toStdString();
    server->run(
        {QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), folder + QStringLiteral("/uncovered.png")});
    server->kill(xterm);

    // openbox closes the active window on Alt+F4, asking it as the close button does.
    server->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});
    server->xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    EXPECT_TRUE(waitUntil([&] { return !settingsWindow(*server).has_value(); }, hangGuard));
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("设置窗口：已关闭")); }, hangGuard)) << log.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "closing the window does not end the program";

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitCode(), 0);
}
