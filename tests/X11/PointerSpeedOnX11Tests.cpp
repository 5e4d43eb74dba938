// Pointer speed and cursor size on a real X server, whose pointer (Xvfb's) has no libinput driver:
// the X server's own per-device deceleration and the core pointer control, read back with `xinput
// list-props` and `xset q`, and the X cursor library's size in the resources, read with `xrdb
// -query`, as a user would. Set through the pointer devices client, and by the program from its
// bundle with a configured speed and cursor size, which puts everything back when it quits.

#include "ProgramOnX11.h"
#include "XServer.h"

#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/X11PointerDevices.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

struct PointerState {
    QString deceleration;  // as xinput prints it
    QString control;  // "acceleration:  N/D    threshold:  T" as xset prints it
};

PointerState pointerState(XServer& server)
{
    PointerState state;
    const QString props = server.run({QStringLiteral("xinput"), QStringLiteral("list-props"), QStringLiteral("Xvfb mouse")});
    state.deceleration = QRegularExpression(QStringLiteral("Device Accel Constant Deceleration \\(\\d+\\):\\s*(\\S+)"))
                             .match(props)
                             .captured(1);
    const QString q = server.run({QStringLiteral("xset"), QStringLiteral("q")});
    state.control = QRegularExpression(QStringLiteral("acceleration:\\s*(\\d+/\\d+)\\s+threshold:\\s*(\\d+)"))
                        .match(q)
                        .capturedTexts()
                        .mid(1)
                        .join(QLatin1Char(' '));
    return state;
}

bool toolsMissing(std::string* which)
{
    for (const char* tool : {"xinput", "xset", "xrdb"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *which = tool;
            return true;
        }
    return false;
}

}  // namespace

TEST(PointerSpeedOnX11, TheDevicesTakeTheSpeedAndLinearScalingAndGetTheirOwnSettingsBack)
{
    std::string missing;
    if (toolsMissing(&missing)) GTEST_SKIP() << missing << " is not installed";
    QString why;
    const auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    server->run({QStringLiteral("xset"), QStringLiteral("m"), QStringLiteral("3/2"), QStringLiteral("4")});
    const PointerState before = pointerState(*server);
    ASSERT_EQ(before.deceleration, QStringLiteral("1.000000"));
    ASSERT_EQ(before.control, QStringLiteral("3/2 4"));

    const auto connection = X11Connection::open(server->display());
    ASSERT_TRUE(connection);
    const auto client = makeX11PointerClient([&] { return connection.get(); });
    const auto services = client->services();
    // The Xvfb mouse, and not the XTEST pointer.
    ASSERT_EQ(services.size(), 1u);
    const auto& mouse = services.front();
    EXPECT_EQ(mouse->property(QStringLiteral("Product")).toString(), QStringLiteral("Xvfb mouse"));
    EXPECT_TRUE(mouse->conformsTo(1, 2));
    // Untouched, it reports the system-wide values: its own settings.
    EXPECT_EQ(mouse->property(QStringLiteral("HIDMouseAcceleration")).toLongLong(), 65536);
    EXPECT_EQ(client->property(QStringLiteral("HIDMouseAcceleration")).toLongLong(), 65536);

    ASSERT_TRUE(mouse->setProperty(QStringLiteral("HIDMouseAcceleration"), 2 * 65536));
    ASSERT_TRUE(mouse->setProperty(QStringLiteral("HIDUseLinearScalingMouseAcceleration"), true));
    EXPECT_EQ(pointerState(*server).deceleration, QStringLiteral("0.500000"));
    EXPECT_EQ(pointerState(*server).control, QStringLiteral("1/1 4"));
    EXPECT_EQ(mouse->property(QStringLiteral("HIDMouseAcceleration")).toLongLong(), 2 * 65536);
    EXPECT_TRUE(mouse->property(QStringLiteral("HIDUseLinearScalingMouseAcceleration")).toBool());

    // The system-wide values written back: the device's own settings again.
    ASSERT_TRUE(mouse->setProperty(QStringLiteral("HIDMouseAcceleration"), 65536));
    ASSERT_TRUE(mouse->setProperty(QStringLiteral("HIDUseLinearScalingMouseAcceleration"), false));
    EXPECT_EQ(pointerState(*server).deceleration, before.deceleration);
    EXPECT_EQ(pointerState(*server).control, before.control);
}

// The connection keeps what it read of the devices until the server reports a change, so that the
// pointer maintenance costs no round trip while nothing changed: a speed that another program puts
// on the mouse afterwards must still be read anew, or the maintenance would never set the
// configured one again.
TEST(PointerSpeedOnX11, ASpeedThatAnotherProgramSetsIsReadAnew)
{
    std::string missing;
    if (toolsMissing(&missing)) GTEST_SKIP() << missing << " is not installed";
    QString why;
    const auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const auto connection = X11Connection::open(server->display());
    ASSERT_TRUE(connection);
    const auto client = makeX11PointerClient([&] { return connection.get(); });
    const auto services = client->services();
    ASSERT_EQ(services.size(), 1u);
    const auto& mouse = services.front();
    const QString speed = QStringLiteral("HIDMouseAcceleration");

    ASSERT_TRUE(mouse->setProperty(speed, 2 * 65536));
    EXPECT_EQ(mouse->property(speed).toLongLong(), 2 * 65536);
    server->run({QStringLiteral("xinput"), QStringLiteral("set-prop"), QStringLiteral("Xvfb mouse"),
                 QStringLiteral("Device Accel Constant Deceleration"), QStringLiteral("0.25")});
    EXPECT_TRUE(waitUntil([&] { return mouse->property(speed).toLongLong() == 4 * 65536; }))
        << mouse->property(speed).toLongLong();

    // Written again, and put back: the device's own setting as the program found it.
    ASSERT_TRUE(mouse->setProperty(speed, 2 * 65536));
    EXPECT_EQ(pointerState(*server).deceleration, QStringLiteral("0.500000"));
    ASSERT_TRUE(mouse->setProperty(speed, 65536));
    EXPECT_EQ(pointerState(*server).deceleration, QStringLiteral("1.000000"));
}

TEST(PointerSpeedOnX11, TheProgramSetsTheConfiguredSpeedAndCursorSizeAndPutsThemBackWhenItQuits)
{
    std::string missing;
    if (toolsMissing(&missing)) GTEST_SKIP() << missing << " is not installed";
    QString why;
    const auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    const PointerState before = pointerState(*server);
    // The desktop's own cursor size, among other resources.
    const auto xrdb = [&](const QStringList& arguments) { return server->run(QStringList{QStringLiteral("xrdb")} + arguments); };
    {
        QProcess merge;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server->display());
        merge.setProcessEnvironment(env);
        merge.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
        ASSERT_TRUE(merge.waitForStarted());
        merge.write("Xft.dpi: 96\nXcursor.size: 32\n");
        merge.closeWriteChannel();
        ASSERT_TRUE(merge.waitForFinished(10000));
    }
    const QString resources = xrdb({QStringLiteral("-query")});
    ASSERT_TRUE(resources.contains(QLatin1String("Xcursor.size:\t32"))) << resources.toStdString();

    TempFolder home;
    {
        const QString folder = home.path() + QStringLiteral("/config/Tovrane");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QJsonObject mouse{{QStringLiteral("enabled"), true},
                                {QStringLiteral("cursorScale"), 2.0},
                                {QStringLiteral("defaults"),
                                 QJsonObject{{QStringLiteral("linearPointer"), true}, {QStringLiteral("pointerSpeed"), 2.5}}}};
        const QByteArray document = QJsonDocument(QJsonObject{{QStringLiteral("mouse"), mouse}}).toJson(QJsonDocument::Compact);
        QFile defaults(folder + QStringLiteral("/com.tovrane.Tovrane.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(
            QJsonDocument(QJsonObject{{QStringLiteral("config.v1"),
                                       QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(document.toBase64())}}}})
                .toJson());
    }
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../Tovrane.app/Contents/MacOS/Tovrane"));
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, home));
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return pointerState(*server).deceleration == QStringLiteral("0.400000"); }))
        << pointerState(*server).deceleration.toStdString();
    EXPECT_EQ(pointerState(*server).control, QStringLiteral("1/1 ") + before.control.section(QLatin1Char(' '), 1));
    EXPECT_TRUE(waitUntil([&] { return xrdb({QStringLiteral("-query")}).contains(QLatin1String("Xcursor.size:\t64")); }))
        << xrdb({QStringLiteral("-query")}).toStdString();
    EXPECT_TRUE(xrdb({QStringLiteral("-query")}).contains(QLatin1String("Xft.dpi:\t96")));

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    const PointerState after = pointerState(*server);
    EXPECT_EQ(after.deceleration, before.deceleration);
    EXPECT_EQ(after.control, before.control);
    EXPECT_EQ(xrdb({QStringLiteral("-query")}), resources);
}
