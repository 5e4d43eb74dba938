// The general and display pages of the program from its bundle on an X server of the test's own:
// the general page shows the green seal (nothing is missing on Linux), its login switch writes the
// XDG autostart entry and removes it again, and the display page lists the server's one screen.

#include "ProgramOnX11.h"
#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <csignal>

#include <sys/types.h>

namespace {

std::optional<x11tests::XWindow> settingsPagesWindow(XServer& server)
{
    for (const auto& window : x11tests::windowTree(server))
        if (window.name == QStringLiteral("Tovrane 设置") && window.frame.width() >= 700) return window;
    return std::nullopt;
}

// How many pixels of `region` are a clear green (the seal).
int greenPixels(const QImage& image, const QRect& region)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom() && y < image.height(); ++y)
        for (int x = region.left(); x <= region.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 120 && c.blue() < 140) ++count;
        }
    return count;
}

// The first empty square box (an unchecked switch: an outline 12 to 16 pixels wide, light inside)
// in `region`.
QRect emptyBox(const QImage& image, const QRect& region)
{
    const auto line = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 225;
    };
    const auto light = [&](int x, int y) { return x < image.width() && y < image.height() && qGray(image.pixel(x, y)) > 235; };
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            for (int size = 12; size <= 16; ++size) {
                bool edges = true;
                for (int i = 1; i < size - 1 && edges; ++i)
                    edges = line(x + i, y) && line(x + i, y + size - 1) && line(x, y + i) && line(x + size - 1, y + i);
                if (edges && light(x + size / 2, y + size / 2) && light(x + 3, y + 3)) return QRect(x, y, size, size);
            }
    return {};
}

QStringList autostartEntries(const TempFolder& temp)
{
    return QDir(temp.path() + QStringLiteral("/config/autostart")).entryList({QStringLiteral("*.desktop")}, QDir::Files);
}

}  // namespace

TEST(SettingsPagesOnX11, TheGeneralPageShowsTheSealItsLoginSwitchWritesTheAutostartEntryAndTheDisplayPageShows)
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
    ASSERT_TRUE(app.waitForStarted());
    const auto hangGuard = std::chrono::seconds(60);
    std::optional<x11tests::XWindow> window;
    ASSERT_TRUE(waitUntil(
        [&] { return (window = settingsPagesWindow(*server)).has_value() || app.state() == QProcess::NotRunning; }, hangGuard));
    ASSERT_TRUE(window.has_value());

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/settings/x11"));
    QDir().mkpath(folder);
    const QString grabbed = folder + QStringLiteral("/pages-grab.png");
    const auto grab = [&] {
        server->run({QStringLiteral("import"), QStringLiteral("-window"), window->id, grabbed});
        return QImage(grabbed).convertToFormat(QImage::Format_RGB32);
    };
    // A grab once the window is painted, differs from `from`, shows what `shows` looks for, and
    // stays the same for three grabs in a row (animations such as a highlight's fade are over).
    // A picture that only stands still is not enough: a program that a busy machine leaves
    // unscheduled stands still halfway through what it was given.
    const auto settled = [&](const QImage& from, const std::function<bool(const QImage&)>& shows = {}) {
        QImage a, b, c;
        const bool ok = waitUntil(
            [&] {
                a = std::exchange(b, std::exchange(c, grab()));
                return !c.isNull() && c == b && b == a && c != from && c.pixel(c.rect().center()) != qRgb(0, 0, 0)
                       && (!shows || shows(c));
            },
            hangGuard);
        return ok ? c : QImage();
    };

    // The general page first: the seal in its header (the page beside the 190-point sidebar).
    const QImage general = settled(QImage());
    ASSERT_FALSE(general.isNull());
    EXPECT_TRUE(general.save(folder + QStringLiteral("/general-seal.png")));
    EXPECT_GT(greenPixels(general, QRect(600, 0, 120, 90)), 40) << "the green seal";

    // The login switch, reached through the search: its row comes to the middle of the page.
    server->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});
    server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
    server->xdotool({QStringLiteral("type"), QStringLiteral("zidongqidong")});
    server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The login row's switch, at the row's trailing end in the middle of the page.
    const QRect switchArea(560, 230, 150, 120);
    QImage shown = settled(general, [&](const QImage& image) { return emptyBox(image, switchArea).isValid(); });
    EXPECT_TRUE((shown.isNull() ? grab() : shown).save(folder + QStringLiteral("/general-login-row.png")));
    ASSERT_FALSE(shown.isNull()) << "no switch found beside the row (general-login-row.png shows the page)";
    const QRect toggle = emptyBox(shown, switchArea);
    const auto clickToggle = [&] {
        server->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window->id,
                         QString::number(toggle.center().x()), QString::number(toggle.center().y()), QStringLiteral("click"),
                         QStringLiteral("1")});
    };
    EXPECT_TRUE(autostartEntries(temp).isEmpty());
    clickToggle();
    EXPECT_TRUE(waitUntil([&] { return autostartEntries(temp).size() == 1; }, hangGuard)) << "the autostart entry is written";
    shown = settled(shown);
    EXPECT_TRUE(shown.save(folder + QStringLiteral("/general-login-on.png")));
    clickToggle();
    EXPECT_TRUE(waitUntil([&] { return autostartEntries(temp).isEmpty(); }, hangGuard)) << "and removed";

    // The display page, from its sidebar row (the rows are 34 points apart, the keyboard's at 60),
    // once the search is emptied and the rows are back.
    server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    shown = settled(shown);
    ASSERT_FALSE(shown.isNull());
    server->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window->id, QStringLiteral("60"),
                     QString::number(60 + 5 * 34), QStringLiteral("click"), QStringLiteral("1")});
    const QRect pageArea(200, 0, 500, 500);
    QImage display;
    QImage last;
    ASSERT_TRUE(waitUntil(
        [&] {
            last = std::exchange(display, grab());
            return !display.isNull() && display == last && display.copy(pageArea) != shown.copy(pageArea);
        },
        hangGuard));
    EXPECT_TRUE(display.save(folder + QStringLiteral("/display-page.png")));
    QFile::remove(grabbed);

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitCode(), 0);
}
