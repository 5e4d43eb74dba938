#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "XServer.h"
#include "XtermScrollBack.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <memory>
#include <mutex>

namespace {

// One display of the whole X screen, as Qt would report it.
std::unique_ptr<QtDisplays> screenOfX(QSize points, double devicePixelRatio)
{
    return std::make_unique<QtDisplays>([=] {
        QtDisplays::ScreenInfo s;
        s.name = QStringLiteral("Xvfb");
        s.geometry = QRect(QPoint(0, 0), points);
        s.availableGeometry = s.geometry;
        s.devicePixelRatio = devicePixelRatio;
        s.primary = true;
        return std::vector<QtDisplays::ScreenInfo>{s};
    });
}

// The whole root window as xwd writes it, decoded by ImageMagick: RGBA bytes.
QByteArray xwdRoot(const XServer& server)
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

X11ScreenCapture::Options optionsFor(const XServer& server)
{
    X11ScreenCapture::Options options;
    options.displayName = server.display();
    return options;
}

struct StillOutcome {
    std::mutex mutex;
    std::optional<ScreenCapture::Result<QImage>> result;
};

std::optional<ScreenCapture::Result<QImage>> takeStill(X11ScreenCapture& capture, std::uint32_t display, QSize pixels)
{
    auto outcome = std::make_shared<StillOutcome>();
    ScreenCapture::StillRequest request;
    request.displayID = display;
    request.pixelSize = pixels;
    capture.still(request, [outcome](ScreenCapture::Result<QImage> r) {
        std::lock_guard guard(outcome->mutex);
        outcome->result = std::move(r);
    });
    waitUntil(
        [&] {
            std::lock_guard guard(outcome->mutex);
            return outcome->result.has_value();
        },
        std::chrono::seconds(30));
    std::lock_guard guard(outcome->mutex);
    return outcome->result;
}

int mismatchesAgainstXwd(const QImage& still, const QByteArray& rgba)
{
    if (rgba.size() != qsizetype(still.width()) * still.height() * 4) return -1;
    int differ = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(rgba.constData());
    for (int y = 0; y < still.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(still.constScanLine(y));
        for (int x = 0; x < still.width(); ++x) {
            const unsigned char* p = bytes + (std::size_t(y) * still.width() + x) * 4;
            if (qRed(row[x]) != p[0] || qGreen(row[x]) != p[1] || qBlue(row[x]) != p[2] || qAlpha(row[x]) != 255) ++differ;
        }
    }
    return differ;
}

}  // namespace

TEST(ScreenCaptureOnX11, TheStillIsTheRootWindowPixelForPixel)
{
    QString why;
    auto server = XServer::start(&why, QStringLiteral("1440x900x24"));
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client");
    server->spawn({client, QStringLiteral("--pattern")}, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("80x24+500+300")});
    server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("60x20+900+100")});
    std::optional<QPoint> origin;
    ASSERT_TRUE(waitUntil([&] { return (origin = clientOrigin(*server, QStringLiteral("Tovrane test pattern"))).has_value(); },
                          std::chrono::seconds(20)));
    auto displays = screenOfX(QSize(1440, 900), 1);
    // Opened as the program opens it: the screen's format read from a connection already open to
    // the server, its own connection made for the first still.
    xcb_connection_t* sameServer = xcb_connect(server->display().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(sameServer));
    auto capture = X11ScreenCapture::openOnFirstUse(optionsFor(*server), *displays, sameServer);
    xcb_disconnect(sameServer);
    ASSERT_TRUE(capture);
    const std::uint32_t id = *displays->displays().front().number;

    // The pattern window paints once it is mapped: wait until its last pixel shows.
    const QRgb last = qRgb(319, 199 % 256, (319 + 2 * 199) % 256);
    std::optional<QImage> still;
    ASSERT_TRUE(waitUntil([&] {
        auto r = takeStill(*capture, id, QSize(1440, 900));
        if (!r || !std::holds_alternative<QImage>(*r)) return false;
        still = std::get<QImage>(*r);
        return still->pixel(origin->x() + 319, origin->y() + 199) == (last | 0xff000000u);
    }));
    EXPECT_EQ(still->format(), QImage::Format_RGB32);
    EXPECT_EQ(still->size(), QSize(1440, 900));
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (still->pixel(origin->x() + x, origin->y() + y) != (qRgb(x % 256, y % 256, (x + 2 * y) % 256) | 0xff000000u))
                ++wrong;
    EXPECT_EQ(wrong, 0);
    // Once the windows have settled (focus and title bars change while they map), a still equals
    // what xwd reads.
    std::optional<ScreenCapture::Result<QImage>> again;
    int differ = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            again = takeStill(*capture, id, QSize(1440, 900));
            if (!again || !std::holds_alternative<QImage>(*again)) return false;
            differ = mismatchesAgainstXwd(std::get<QImage>(*again), xwdRoot(*server));
            return differ == 0;
        },
        std::chrono::seconds(30)))
        << differ << " pixels differ from xwd";

    // A part of the display, for the scrolling capture's frames.
    ScreenCapture::StillRequest part;
    part.displayID = id;
    part.sourceRect = Rect(origin->x(), origin->y(), 320, 200);
    part.pixelSize = QSize(320, 200);
    auto outcome = std::make_shared<StillOutcome>();
    capture->still(part, [outcome](ScreenCapture::Result<QImage> r) {
        std::lock_guard guard(outcome->mutex);
        outcome->result = std::move(r);
    });
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(outcome->mutex);
        return outcome->result.has_value();
    }));
    ASSERT_TRUE(std::holds_alternative<QImage>(*outcome->result));
    EXPECT_EQ(std::get<QImage>(*outcome->result), std::get<QImage>(*again).copy(origin->x(), origin->y(), 320, 200));

    // The server goes: the next still fails, without a crash.
    server->killServer();
    const auto gone = takeStill(*capture, id, QSize(1440, 900));
    ASSERT_TRUE(gone);
    ASSERT_TRUE(std::holds_alternative<ScreenCaptureError>(*gone));
    EXPECT_EQ(std::get<ScreenCaptureError>(*gone).kind, ScreenCaptureError::Kind::failed);
}

TEST(ScreenCaptureOnX11, ADisplayOfScaleTwoIsReadInDevicePixels)
{
    QString why;
    auto server = XServer::start(&why, QStringLiteral("2880x1800x24"));
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    auto displays = screenOfX(QSize(1440, 900), 2);
    auto capture = X11ScreenCapture::open(optionsFor(*server), *displays);
    ASSERT_TRUE(capture);
    const auto still = takeStill(*capture, *displays->displays().front().number, QSize(2880, 1800));
    ASSERT_TRUE(still && std::holds_alternative<QImage>(*still));
    EXPECT_EQ(std::get<QImage>(*still).size(), QSize(2880, 1800));
    EXPECT_EQ(mismatchesAgainstXwd(std::get<QImage>(*still), xwdRoot(*server)), 0);
}
