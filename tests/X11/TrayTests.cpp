#include "ProgramOnX11.h"
#include "TrayProgramFixture.h"
#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tray_tests {

using namespace x11tests;

// The program's open menu: a top-level window of its own of a menu's size, mapped (the window may
// exist unmapped before it pops up).
std::optional<QRect> openMenu(XServer& server)
{
    for (const XWindow& w : windowTree(server))
        if (w.name == QLatin1String("Tovrane") && w.depth <= 5 && w.frame.width() > 100 && w.frame.height() > 100
            && server.run({QStringLiteral("xwininfo"), QStringLiteral("-id"), w.id}).contains(QLatin1String("IsViewable")))
            return w.frame;
    return std::nullopt;
}

QString helper() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../TrayHelper/tovrane_tray_helper"); }

QString screenshotFolder()
{
    const QString folder = TestPaths::bundle() + QStringLiteral("/../screenshots/shell");
    QDir().mkpath(folder);
    return folder;
}

void grab(XServer& server, const QString& file, std::optional<QRect> part = {}, int zoom = 1)
{
    QStringList args{helper(), QStringLiteral("grab"), file};
    if (part)
        args << QString::number(part->x()) << QString::number(part->y()) << QString::number(part->width())
             << QString::number(part->height()) << QString::number(zoom);
    server.run(args);
}

}  // namespace tray_tests

using namespace tray_tests;

// A user without a StatusNotifier host: the program from its bundle docks its icon in an XEmbed
// tray (trayer), a click opens the status menu, and its last row ends the program with status 0.
TEST(X11Tray, TheIconDocksInTheTrayItsMenuOpensOnAClickAndQuitEndsTheProgram)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) GTEST_SKIP() << "trayer is not installed";

    server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                   QStringLiteral("28"), QStringLiteral("--transparent"), QStringLiteral("false"), QStringLiteral("--tint"),
                   QStringLiteral("0xdddddd")});
    ASSERT_TRUE(waitUntil([&] {
        for (const XWindow& w : windowTree(*server))
            if (w.name == QLatin1String("panel")) return true;
        return false;
    })) << "trayer did not start";

    const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    TempFolder temp;
    QProcess app;
    app.setProcessEnvironment(programEnvironment(*server, temp));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    // Docked: inside trayer's area, and settled there (the panel grows to take it in).
    std::optional<Docked> docked;
    std::optional<Docked> previous;
    const bool settled = waitUntil([&] {
        previous = docked;
        docked = dockedIcon(*server);
        return docked && !docked->icon.isEmpty() && docked->panel.contains(docked->icon) && previous
               && previous->icon == docked->icon && previous->panel == docked->panel;
    });
    ASSERT_TRUE(docked.has_value()) << "the icon did not dock in the tray";
    ASSERT_TRUE(settled) << "icon outside trayer's area";
    grab(*server, screenshotFolder() + QStringLiteral("/tray-icon.png"), docked->panel.adjusted(-40, 0, 0, 4), 6);

    TempFolder grabs;
    const QString unopened = grabs.file(QStringLiteral("unopened.png"));
    grab(*server, unopened);
    const QPoint centre = docked->icon.center();
    server->xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
    // Mapped, and in its place (two readings agree).
    std::optional<QRect> menu;
    std::optional<QRect> seen;
    ASSERT_TRUE(waitUntil([&] {
        seen = menu;
        menu = openMenu(*server);
        return menu && seen && *menu == *seen;
    })) << "the click opened no menu";
    // The screenshot for a reviewer, once the menu is drawn over what was there before.
    const QString shot = screenshotFolder() + QStringLiteral("/tray-menu.png");
    const QImage before = QImage(unopened).convertToFormat(QImage::Format_RGB32).copy(*menu);
    EXPECT_TRUE(waitUntil([&] {
        grab(*server, shot);
        const QImage now = QImage(shot).convertToFormat(QImage::Format_RGB32);
        return !now.isNull() && now.copy(*menu) != before;
    })) << "the menu was not drawn";
    grab(*server, screenshotFolder() + QStringLiteral("/tray-menu-zoom.png"), menu->united(docked->panel).adjusted(-10, 0, 0, 10),
         2);
    EXPECT_GE(menu->top(), docked->icon.top())
        << "menu " << menu->x() << "," << menu->y() << " " << menu->width() << "x" << menu->height() << ", icon "
        << docked->icon.x() << "," << docked->icon.y() << " " << docked->icon.width() << "x" << docked->icon.height();

    // "退出 Tovrane" is the last row.
    server->xdotool({QStringLiteral("mousemove"), QString::number(menu->center().x()), QString::number(menu->bottom() - 10),
                     QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(app.waitForFinished(10000)) << "the program did not quit";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// The performance read-out (on by default: CPU and memory) in square tray slots of 22, 24 and 32
// pixels: the program draws it for the slot's size, the memory bar in its colour on a dark plate,
// not the wide menu-bar image squeezed into the square.
TEST(X11Tray, TheReadoutIsDrawnForSquareSlotsFrom22To32Pixels)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) GTEST_SKIP() << "trayer is not installed";
    const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    for (const int height : {22, 24, 32}) {
        SCOPED_TRACE(height);
        QString why;
        auto server = XServer::start(&why);
        if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
        // A light panel: a template image in the text colour would still show, a smudge would not.
        server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                       QStringLiteral("--height"), QString::number(height), QStringLiteral("--transparent"),
                       QStringLiteral("false"), QStringLiteral("--tint"), QStringLiteral("0xdddddd")});
        TempFolder temp;
        QProcess app;
        app.setProcessEnvironment(programEnvironment(*server, temp));
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted());
        struct Stop {
            QProcess& p;
            ~Stop()
            {
                p.terminate();
                if (!p.waitForFinished(10000)) p.kill();
            }
        } stop{app};
        // Docked, with the read-out drawn: a dark plate and on it one bar per metric (each column of
        // a bar lighter than the plate over most of the height, whatever it reads).
        const QString file = temp.file(QStringLiteral("tray.png"));
        std::optional<Docked> docked;
        QImage icon;
        int plate = 0;
        std::vector<int> bars;  // the widths of the bars, left to right
        const bool drawn = waitUntil([&] {
            docked = dockedIcon(*server);
            if (!docked || docked->icon.isEmpty()) return false;
            grab(*server, file, docked->icon);
            icon = QImage(file);
            plate = 0;
            bars.clear();
            bool inBar = false;
            for (int x = 0; x < icon.width(); ++x) {
                int light = 0;
                for (int y = 0; y < icon.height(); ++y) {
                    const int lightness = icon.pixelColor(x, y).lightness();
                    if (lightness < 60) ++plate;
                    if (lightness >= 70 && lightness < 200) ++light;
                }
                // The plate's rim (its two outer columns on each side) is no bar.
                const bool bar = x >= 2 && x < icon.width() - 2 && light >= icon.height() / 2;
                if (bar && !inBar) bars.push_back(0);
                if (bar) ++bars.back();
                inBar = bar;
            }
            // Settled once the tray has given the slot its square (at first it is 22 pixels wide).
            return bars.size() == 2 && std::abs(icon.width() - icon.height()) <= 2 && icon.height() >= height - 4;
        });
        if (docked) {
            grab(*server, screenshotFolder() + QStringLiteral("/tray-%1.png").arg(height), docked->icon.adjusted(-4, -4, 4, 4),
                 8);
            grab(*server, screenshotFolder() + QStringLiteral("/tray-%1-panel.png").arg(height),
                 docked->panel.adjusted(-40, 0, 0, 4), 3);
        }
        // A square slot of about the panel's height with one bar per metric...
        ASSERT_TRUE(drawn) << "icon " << (docked ? docked->icon.width() : 0) << "x" << (docked ? docked->icon.height() : 0)
                           << ", bars " << bars.size();
        // ... most of it the plate, the bars wide enough to read.
        EXPECT_GT(plate, icon.width() * icon.height() / 4);
        for (const int width : bars) EXPECT_GE(width, icon.width() / 5);
    }
}

// The icons of every item docked in trayer's panel, left to right.
std::vector<QRect> dockedIcons(XServer& server)
{
    std::vector<QRect> icons;
    const auto windows = windowTree(server);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].name != QLatin1String("panel") || !windows[i].windowClass.contains(QLatin1String("trayer"))) continue;
        for (std::size_t j = i + 1; j < windows.size() && windows[j].depth > windows[i].depth; ++j)
            if (windows[j].name == QLatin1String("Tovrane") && windows[i].frame.contains(windows[j].frame))
                icons.push_back(windows[j].frame);
    }
    std::sort(icons.begin(), icons.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return icons;
}

// A changed picture reaches the docked icon as Qt would paint it: an item that showed red and
// then blue shows the same pixels (opaque, half-transparent over the panel, clear) as one that
// showed blue from the start, also once a window that covered it has gone.
TEST(X11Tray, AChangedPictureIsShownAsQtPaintsItAlsoAfterTheIconWasCovered)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) GTEST_SKIP() << "trayer is not installed";
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    server->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                   QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                   QStringLiteral("24"), QStringLiteral("--transparent"), QStringLiteral("false"), QStringLiteral("--tint"),
                   QStringLiteral("0xdddddd")});
    TempFolder temp;
    QProcess helperProcess;
    helperProcess.setProcessEnvironment(programEnvironment(*server, temp));
    helperProcess.start(helper(), {QStringLiteral("pictures")});
    ASSERT_TRUE(helperProcess.waitForStarted());
    struct Stop {
        QProcess& p;
        ~Stop()
        {
            p.closeWriteChannel();
            if (!p.waitForFinished(10000)) p.kill();
        }
    } stop{helperProcess};
    QByteArray said;
    const auto answered = [&](const QByteArray& line) {
        return waitUntil([&] {
            helperProcess.waitForReadyRead(50);
            said += helperProcess.readAllStandardOutput();
            return said.contains(line + '\n');
        });
    };
    ASSERT_TRUE(answered("ready"));
    const QString file = temp.file(QStringLiteral("icon.png"));
    const auto shown = [&](const QRect& icon) {
        grab(*server, file, icon);
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    };
    const auto has = [](const QImage& image, QRgb colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return true;
        return false;
    };
    // Both docked, settled and drawn: one red (the first item's), the other blue.
    std::vector<QRect> icons, previous;
    QRect red, blue;
    ASSERT_TRUE(waitUntil([&] {
        previous = icons;
        icons = dockedIcons(*server);
        if (icons.size() != 2 || icons != previous || icons[0].size() != icons[1].size()) return false;
        const QImage a = shown(icons[0]), b = shown(icons[1]);
        const bool redFirst = has(a, qRgb(255, 0, 0)) && has(b, qRgb(0, 0, 255));
        const bool blueFirst = has(a, qRgb(0, 0, 255)) && has(b, qRgb(255, 0, 0)) && !has(a, qRgb(255, 0, 0));
        red = redFirst ? icons[0] : icons[1];
        blue = redFirst ? icons[1] : icons[0];
        return redFirst || blueFirst;
    })) << icons.size()
        << " icons docked";

    helperProcess.write("change\n");
    ASSERT_TRUE(answered("changed"));
    EXPECT_TRUE(waitUntil([&] { return shown(red) == shown(blue); })) << "the changed picture is not the one Qt paints";
    EXPECT_FALSE(has(shown(red), qRgb(255, 0, 0)));

    // A window over the icon and gone: the icon shows its last picture again, not an older one.
    const QRect over = red.adjusted(-2, -2, 2, 2);
    helperProcess.write(
        QStringLiteral("cover %1 %2 %3 %4\n").arg(over.x()).arg(over.y()).arg(over.width()).arg(over.height()).toUtf8());
    ASSERT_TRUE(answered("uncovered"));
    EXPECT_TRUE(waitUntil([&] { return shown(red) == shown(blue); })) << "the uncovered icon shows another picture";
    EXPECT_FALSE(has(shown(red), qRgb(255, 0, 0)));
}

namespace x11tests {

// The program from its bundle with its icon in trayer at the bottom of the screen.
class X11TrayClicks : public TrayProgramFixture {
protected:
    void SetUp() override
    {
        TrayProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startDesktop({"trayer", "xdotool"});
    }

    // The open menu's frame, read once it is mapped.
    std::optional<QRect> menu()
    {
        const std::vector<XWindow> open = bigOwnWindows();
        return open.empty() ? std::nullopt : std::optional<QRect>(placed(*s_server, open.front().id));
    }
};

// Every click on the icon, with either button, opens the menu or closes it, however soon it
// follows the last: a press that comes within the double-click interval of the one before with
// the same button, the pointer still, reaches the icon as a double click, and that too is a click
// (here the one after the click that closed the menu, as soon as it has closed; a capture started
// from the menu and ended at once is as quick). The menu, with no room below a tray at the bottom,
// opens above the icon, not over it under the pointer, where the next click would choose a row.
TEST_F(X11TrayClicks, EveryClickOnTheIconOpensOrClosesTheMenuHoweverSoonAfterTheLast)
{
    startProgram();
    s_server->xdotool({QStringLiteral("mousemove"), QString::number(m_icon.center().x()), QString::number(m_icon.center().y())});
    const struct {
        const char* button;
        const char* other;
    } buttons[] = {{"1", "3"}, {"3", "1"}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(std::string("button ") + button.button);
        const QString b = QLatin1String(button.button);
        // Opened with the other button, so that the press closing the menu pairs with no earlier one.
        s_server->xdotool({QStringLiteral("click"), QLatin1String(button.other)});
        std::optional<QRect> open;
        ASSERT_TRUE(waitUntil([&] { return (open = menu()).has_value(); })) << "the click opened no menu";
        EXPECT_FALSE(open->intersects(m_icon))
            << "the menu covers the icon: " << open->x() << "," << open->y() << " " << open->width() << "x" << open->height();
        s_server->xdotool({QStringLiteral("click"), b});
        ASSERT_TRUE(waitUntil([&] { return !menu().has_value(); })) << "a click on the icon did not close the menu";
        s_server->xdotool({QStringLiteral("click"), b});
        EXPECT_TRUE(waitUntil([&] { return menu().has_value(); })) << "the click after the one that closed the menu was lost";
        s_server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return !menu().has_value(); })) << "Escape did not close the menu";
    }
    EXPECT_EQ(m_app.state(), QProcess::Running) << "a click on the icon ended the program";
}

}  // namespace x11tests
