#include "Capture/FrozenScreen.h"
#include "Platform/Host.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimHostInstalled.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/WindowServer.h"
#include "XServer.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The simulated world with an X server's screen, window list, applications and stills.
class FrozenX11Host final : public SimHost::Installed {
public:
    explicit FrozenX11Host(Options options) : SimHost::Installed(std::move(options)) { }
    void use(WindowServer& windows, Workspace& workspace, ScreenCapture& capture)
    {
        m.windowServer = &windows;
        m.workspace = &workspace;
        m.screenCapture = &capture;
    }
};

QRect frozenFrameOf(XServer& server, std::uint32_t window)
{
    const QString info = server.run({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(window)});
    const auto number = [&](const char* label) {
        const auto m = QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    // The window manager's frame around it, as it states it.
    const QString extents = server.run(
        {QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_FRAME_EXTENTS")});
    const auto e = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
    if (!e.hasMatch()) return client;
    const int left = e.captured(1).toInt(), right = e.captured(2).toInt(), top = e.captured(3).toInt(),
              bottom = e.captured(4).toInt();
    return client.adjusted(-left, -top, right, bottom);
}

std::optional<QPoint> frozenClientOrigin(XServer& server, const QString& title)
{
    const QString info = server.run({QStringLiteral("xwininfo"), QStringLiteral("-name"), title});
    const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    if (!x.hasMatch() || !y.hasMatch() || !info.contains(QStringLiteral("IsViewable"))) return std::nullopt;
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

QByteArray frozenXwdRoot(const XServer& server)
{
    QProcess shell;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | convert xwd:- -depth 8 rgba:-")});
    if (!shell.waitForFinished(60000)) return {};
    return shell.readAllStandardOutput();
}

}  // namespace

TEST(FrozenScreenOnX11, TheScreenItsPixelsAndTheManagedWindowsFrontToBack)
{
    QString why;
    auto server = XServer::start(&why, QStringLiteral("1440x900x24"));
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client");
    server->spawn({client, QStringLiteral("--pattern")}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+600+300")});
    server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x16+900+80")});
    server->spawn(
        {QStringLiteral("xterm"), QStringLiteral("-iconic"), QStringLiteral("-geometry"), QStringLiteral("50x10+100+500")});

    SimHost::Options options;
    auto displays = std::make_unique<QtDisplays>([] {
        QtDisplays::ScreenInfo s;
        s.name = QStringLiteral("Xvfb");
        s.geometry = QRect(0, 0, 1440, 900);
        s.availableGeometry = s.geometry;
        s.primary = true;
        return std::vector<QtDisplays::ScreenInfo>{s};
    });
    const Displays& screen = *displays;
    options.displays = std::move(displays);
    auto connection = X11Connection::open(server->display());
    ASSERT_TRUE(connection);
    auto desktop = std::make_shared<X11Desktop>(std::move(connection), DesktopEntries({}));
    auto host = std::make_unique<FrozenX11Host>(std::move(options));
    auto windows = makeX11WindowServer(desktop);
    auto workspace = makeX11Workspace(desktop, host->sim().simWorkspace());
    X11ScreenCapture::Options captureOptions;
    captureOptions.displayName = server->display();
    auto capture = X11ScreenCapture::open(captureOptions, screen);
    ASSERT_TRUE(capture);
    host->use(*windows, *workspace, *capture);
    // Whatever happens below, the previous host (or none) is back when the test ends.
    struct Reinstall {
        std::unique_ptr<Host> previous;
        ~Reinstall() { Host::install(std::move(previous)); }
    } reinstall{Host::install(std::move(host))};

    // Three managed windows on screen (the minimised xterm is not), the pattern painted.
    std::optional<QPoint> origin;
    ASSERT_TRUE(waitUntil(
        [&] {
            origin = frozenClientOrigin(*server, QStringLiteral("Tovrane test pattern"));
            return origin && windows->onScreenWindows().size() == 3;
        },
        std::chrono::seconds(20)));
    // Pixel for pixel what xwd reads of the same screen, once the windows have settled (focus and
    // title bars change while the window manager maps them).
    const auto differences = [&](const QImage& photo) {
        const QByteArray rgba = frozenXwdRoot(*server);
        if (rgba.size() != 1440 * 900 * 4 || photo.size() != QSize(1440, 900)) return -1;
        int differ = 0;
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1440; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(rgba.constData()) + (std::size_t(y) * 1440 + x) * 4;
                const QRgb c = photo.pixel(x, y);
                if (qRed(c) != p[0] || qGreen(c) != p[1] || qBlue(c) != p[2]) ++differ;
            }
        return differ;
    };
    std::optional<FrozenScreen::Result> result;
    // The window list of the capture's moment: the window manager may still raise a window it has
    // just mapped, so the list is read before and after the capture and the two must agree.
    std::vector<WindowServer::WindowInfo> listed;
    const QRgb last = qRgb(319, 199, (319 + 2 * 199) % 256) | 0xff000000u;
    int differ = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            result.reset();
            const auto before = windows->onScreenWindows();
            FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result r) { result = std::move(r); });
            waitUntil([&] { return result.has_value(); });
            if (!result || !std::holds_alternative<std::vector<FrozenScreen>>(*result)) return false;
            const auto& s = std::get<std::vector<FrozenScreen>>(*result);
            if (s.size() != 1 || s[0].photo.image.pixel(origin->x() + 319, origin->y() + 199) != last) return false;
            listed = windows->onScreenWindows();
            if (listed != before) return false;
            differ = differences(s[0].photo.image);
            return differ == 0;
        },
        std::chrono::seconds(30)))
        << differ << " pixels differ from xwd";
    const FrozenScreen frozen = std::get<std::vector<FrozenScreen>>(*result)[0];
    EXPECT_EQ(frozen.axFrame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(frozen.photo.image.size(), QSize(1440, 900));
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (frozen.photo.image.pixel(origin->x() + x, origin->y() + y)
                != (qRgb(x % 256, y % 256, (x + 2 * y) % 256) | 0xff000000u))
                ++wrong;
    EXPECT_EQ(wrong, 0);

    // The targets: the three managed windows front to back, framed as xwininfo and the frame extents say.
    ASSERT_EQ(frozen.windowTargets.size(), 3u);
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frozen.windowTargets[i].windowID, listed[i].number);
        const QRect frame = frozenFrameOf(*server, frozen.windowTargets[i].windowID);
        EXPECT_EQ(frozen.windowTargets[i].axFrame, Rect(frame.x(), frame.y(), frame.width(), frame.height()));
    }

    // For a reviewer: the screen with its targets outlined and numbered.
    QImage sheet = frozen.photo.image.copy();
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    for (std::size_t i = 0; i < frozen.windowRects.size(); ++i) {
        const QRect r = frozen.photo.pixelRect(frozen.windowRects[i]).toQRectF().toRect();
        p.setPen(QPen(QColor(255, 40, 40), 3));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        const QRect label(r.left() + 4, r.top() + 4, 26, 22);
        p.fillRect(label, QColor(255, 40, 40));
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignCenter, QString::number(i + 1));
    }
    p.end();
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/capture"));
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/frozen-x11.png")));

    // The X server goes while a capture starts: it ends with an error, not a crash.
    std::optional<FrozenScreen::Result> after;
    FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result r) { after = std::move(r); });
    server->killServer();
    ASSERT_TRUE(waitUntil([&] { return after.has_value(); }, std::chrono::seconds(30)));
    if (std::holds_alternative<FrozenScreen::Failure>(*after)) {
        const auto& failure = std::get<FrozenScreen::Failure>(*after);
        ASSERT_TRUE(std::holds_alternative<ScreenCaptureError>(failure));
        EXPECT_EQ(std::get<ScreenCaptureError>(failure).kind, ScreenCaptureError::Kind::failed);
    }
    // (The still may have been read before the server went; then a second capture fails.)
    std::optional<FrozenScreen::Result> again;
    FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result r) { again = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return again.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(std::holds_alternative<FrozenScreen::Failure>(*again));
}

// An open menu of another program is no managed window: no window manager lists it. It is a
// capture target all the same, in front of the window it belongs to, with its border, and it is
// gone from the targets once it closes.
TEST(FrozenScreenOnX11, AnOpenMenuOfAnotherProgramIsATargetInFrontOfItsWindow)
{
    QString why;
    auto server = XServer::start(&why, QStringLiteral("1440x900x24"));
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const int term = server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("70x20+300+200")});

    SimHost::Options options;
    auto displays = std::make_unique<QtDisplays>([] {
        QtDisplays::ScreenInfo s;
        s.name = QStringLiteral("Xvfb");
        s.geometry = QRect(0, 0, 1440, 900);
        s.availableGeometry = s.geometry;
        s.primary = true;
        return std::vector<QtDisplays::ScreenInfo>{s};
    });
    const Displays& screen = *displays;
    options.displays = std::move(displays);
    auto connection = X11Connection::open(server->display());
    ASSERT_TRUE(connection);
    auto desktop = std::make_shared<X11Desktop>(std::move(connection), DesktopEntries({}));
    auto host = std::make_unique<FrozenX11Host>(std::move(options));
    auto windows = makeX11WindowServer(desktop);
    auto workspace = makeX11Workspace(desktop, host->sim().simWorkspace());
    X11ScreenCapture::Options captureOptions;
    captureOptions.displayName = server->display();
    auto capture = X11ScreenCapture::open(captureOptions, screen);
    ASSERT_TRUE(capture);
    host->use(*windows, *workspace, *capture);
    struct Reinstall {
        std::unique_ptr<Host> previous;
        ~Reinstall() { Host::install(std::move(previous)); }
    } reinstall{Host::install(std::move(host))};

    ASSERT_TRUE(waitUntil([&] { return windows->onScreenWindows().size() == 1; }, std::chrono::seconds(20)));
    const std::uint32_t xterm = windows->onScreenWindows().front().number;
    EXPECT_EQ(windows->onScreenWindows().front().ownerPID, term);
    // xterm's main menu, held open as a hand holds it: Control and the left button over the text.
    const QRect frame = frozenFrameOf(*server, xterm);
    server->xdotool({QStringLiteral("mousemove"), QString::number(frame.center().x()), QString::number(frame.center().y())});
    server->xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("mousedown"), QStringLiteral("1")});
    struct Release {
        std::function<void()> release;
        ~Release() { release(); }
    } release{[&] {
        server->xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
    }};
    ASSERT_TRUE(waitUntil([&] { return windows->onScreenWindows().size() == 2; }));

    std::optional<FrozenScreen::Result> result;
    FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result r) { result = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(std::holds_alternative<std::vector<FrozenScreen>>(*result));
    const FrozenScreen frozen = std::get<std::vector<FrozenScreen>>(*result)[0];
    ASSERT_EQ(frozen.windowTargets.size(), 2u);
    const auto& menu = frozen.windowTargets[0];
    EXPECT_EQ(frozen.windowTargets[1].windowID, xterm);
    EXPECT_NE(menu.windowID, xterm);
    // What xwininfo says of that window: the X server's own view (its place is the border's outer
    // corner, its size the inside).
    const QString info = server->run({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(menu.windowID)});
    EXPECT_TRUE(info.contains(QStringLiteral("Override Redirect State: yes"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("IsViewable")));
    const auto number = [&](const char* label) {
        return QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    const int border = number("Border width");
    EXPECT_GT(border, 0);
    EXPECT_EQ(menu.axFrame, Rect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width") + 2 * border,
                                 number("Height") + 2 * border));
    EXPECT_EQ(menu.layer, 101);  // the pop-up menu level

    release.release();
    release.release = [] {};
    EXPECT_TRUE(waitUntil([&] { return windows->onScreenWindows().size() == 1; }));
}
