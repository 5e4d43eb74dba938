#include "WaylandSession.h"

#include "Platform/Linux/PortalRequest.h"
#include "Platform/Linux/WaylandScreenCapture.h"

#include "support/PrivateSessionBus.h"
#include "support/TempFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <QColorSpace>
#include <QImage>
#include <QUrl>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace portal_screenshot_tests {

using namespace std::chrono_literals;

// The desktop portal's Screenshot on a test's own bus, answering as a desktop would: the request
// object named by the caller's handle token, then its Response (a code and, on success, the file's
// address) once the call has returned; or no Response at all.
class FakeScreenshotPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    explicit FakeScreenshotPortal(QDBusConnection bus) : m_bus(bus) { }

    // The answer to give: none leaves the request unanswered.
    std::optional<uint> code = 0;
    QString uri;
    // What the last call asked.
    QVariantMap lastOptions;

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options)
    {
        (void)parentWindow;
        lastOptions = options;
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        if (code) {
            const uint answer = *code;
            QVariantMap results;
            if (answer == 0) results.insert(QStringLiteral("uri"), uri);
            QTimer::singleShot(0, this, [this, path, answer, results] {
                QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                                 QStringLiteral("Response"));
                signal << answer << results;
                m_bus.send(signal);
            });
        }
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

// The Screenshot portal's answers, as a desktop without a screen-copy protocol (GNOME, KDE) gives
// them, against a fake portal on the test's own bus: the screenshot's file read, a refusal told as
// the user's, a failure, and a portal that never answers. The call blocks its thread, as the
// capture queue's does; the portal answers from the main thread.
TEST(PortalScreenshot, AnswersOfThePortalBecomeTheStillOrTheReason)
{
    PrivateSessionBus daemon;
    QString why;
    const auto address = daemon.start(&why);
    if (!address) GTEST_SKIP() << why.toStdString();
    QDBusConnection service = QDBusConnection::connectToBus(*address, QStringLiteral("fake-portal"));
    FakeScreenshotPortal portal(service);
    ASSERT_TRUE(
        service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    const QDBusConnection client = QDBusConnection::connectToBus(*address, QStringLiteral("portal-client"));

    TempFolder folder;
    QImage drawn(64, 48, QImage::Format_RGB32);
    drawn.fill(QColor(0x12, 0x80, 0xe0));
    const QString file = folder.file(QStringLiteral("截图.png"));
    ASSERT_TRUE(drawn.save(file));
    drawn.setColorSpace(QColorSpace::SRgb);

    struct Case {
        const char* name;
        std::optional<uint> code;
        QString uri;
        std::optional<ScreenCaptureError::Kind> error;  // none: the image
    };
    const Case cases[] = {
        {"done", 0u, QUrl::fromLocalFile(file).toString(), std::nullopt},
        {"refused", 1u, {}, ScreenCaptureError::Kind::userDeclined},
        {"failed", 2u, {}, ScreenCaptureError::Kind::failed},
        {"done without a file", 0u, QStringLiteral("https://example.invalid/shot.png"), ScreenCaptureError::Kind::failed},
        {"never answered", std::nullopt, {}, ScreenCaptureError::Kind::timedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.code = c.code;
        portal.uri = c.uri;
        std::optional<ScreenCapture::Result<QImage>> result;
        std::atomic<bool> done = false;
        std::thread caller([&] {
            result = portalScreenshot(client, c.code ? 20s : 500ms);
            done = true;
        });
        waitForSession([&] { return done.load(); }, 30s);
        caller.join();
        ASSERT_TRUE(result);
        if (!c.error) {
            ASSERT_TRUE(std::holds_alternative<QImage>(*result)) << std::get<ScreenCaptureError>(*result).message.toStdString();
            EXPECT_EQ(std::get<QImage>(*result), drawn);
        } else {
            ASSERT_TRUE(std::holds_alternative<ScreenCaptureError>(*result));
            EXPECT_EQ(std::get<ScreenCaptureError>(*result).kind, *c.error)
                << std::get<ScreenCaptureError>(*result).message.toStdString();
        }
        EXPECT_EQ(portal.lastOptions.value(QStringLiteral("interactive")), QVariant(false));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
}

// The real portal on a headless sway: xdg-desktop-portal hands the call to its wlr backend, which
// takes the still without asking anyone; the picture is the whole output as the compositor shows it.
// That backend always writes its still to the same file (/tmp/out.png): two runs of this test at
// once (two builds' suites) take turns through a lock (opened to read, so that any user can take it),
// and the file goes with the test.
TEST(PortalScreenshot, TheRealPortalOnSwayReturnsTheScreen)
{
    QString why;
    WaylandSession::Options options;
    options.portal = true;
    options.configuration << QStringLiteral("output * bg #20c040 solid_color");
    const auto session = WaylandSession::start(&why, options);
    if (!session) SKIP_OR_FAIL_WITHOUT_WAYLAND(why);
    const QColor green(0x20, 0xc0, 0x40);
    // swaybg, a client of sway's, draws the background: once the output shows it.
    TempFolder folder;
    const QString probe = folder.file(QStringLiteral("probe.png"));
    ASSERT_TRUE(waitForSession([&] {
        session->run({QStringLiteral("grim"), probe});
        const QImage seen(probe);
        return !seen.isNull() && seen.pixelColor(0, 0).rgb() == green.rgb();
    })) << "the background was never drawn";

    const int lock = ::open("/tmp/tovrane-wlr-portal-still.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const QDBusConnection client = QDBusConnection::connectToBus(session->sessionBus(), QStringLiteral("real-portal-client"));
    // What the portal offers is what the wlr backend implements.
    const std::optional<QStringList> interfaces = desktopPortalInterfaces(client, 10s);
    ASSERT_TRUE(interfaces);
    EXPECT_TRUE(interfaces->contains(QStringLiteral("org.freedesktop.portal.Screenshot")))
        << interfaces->join(u' ').toStdString();
    EXPECT_FALSE(interfaces->contains(QStringLiteral("org.freedesktop.portal.RemoteDesktop")))
        << interfaces->join(u' ').toStdString();
    std::optional<ScreenCapture::Result<QImage>> result;
    std::atomic<bool> done = false;
    std::thread caller([&] {
        result = portalScreenshot(client, 20s);
        done = true;
    });
    waitForSession([&] { return done.load(); }, 30s);
    caller.join();
    QDBusConnection::disconnectFromBus(QStringLiteral("real-portal-client"));
    QFile::remove(QStringLiteral("/tmp/out.png"));
    ::close(lock);

    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<QImage>(*result)) << std::get<ScreenCaptureError>(*result).message.toStdString();
    const QImage image = std::get<QImage>(*result);
    EXPECT_EQ(image.size(), QSize(options.width, options.height));
    for (const QPoint at :
         {QPoint(0, 0), QPoint(options.width / 2, options.height / 2), QPoint(options.width - 1, options.height - 1)})
        EXPECT_EQ(image.pixelColor(at).rgb(), green.rgb()) << at.x() << "," << at.y();
}

}  // namespace portal_screenshot_tests

#include "PortalScreenshotTests.moc"
