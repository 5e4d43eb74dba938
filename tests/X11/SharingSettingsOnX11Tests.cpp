// The sharing sections of the clipboard page in the program from its bundle, on an X server of the
// test's own, with sharing switched on and two saved addresses: the settings search for a saved
// address opens the clipboard page with the advanced group opened at that row, and the search for
// the sharing switch shows the status and the devices. Each state is left as a PNG in
// build/screenshots/sharing/x11/. Sharing runs its real listener and discovery, so the program runs
// in a network namespace of its own where the machine allows one.

#include "ProgramOnX11.h"
#include "XServer.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <utility>

#include <csignal>

#include <sys/types.h>

namespace {

std::optional<x11tests::XWindow> sharingSettingsWindow(XServer& server)
{
    for (const auto& window : x11tests::windowTree(server))
        if (window.name == QStringLiteral("Tovrane 设置") && window.frame.width() >= 700) return window;
    return std::nullopt;
}

// The configuration document the program reads at start, merged over its defaults.
void writeSharingConfig(const TempFolder& home)
{
    const QJsonObject sync{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("deviceName"), QStringLiteral("测试机 X11")},
        {QStringLiteral("allowPairingRequests"), false},
        {QStringLiteral("autoDownloadFileLimitMB"), 20},
        // Documentation addresses: dialling them reaches nobody.
        {QStringLiteral("manualPeers"), QJsonArray{QStringLiteral("192.0.2.10:37219"), QStringLiteral("[2001:db8::1]:37219")}},
    };
    const QJsonObject config{
        {QStringLiteral("clipboard"), QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("sync"), sync}}}};
    const QString folder = home.path() + QStringLiteral("/config/Tovrane");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile defaults(folder + QStringLiteral("/com.tovrane.Tovrane.json"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    const QByteArray document = QJsonDocument(config).toJson(QJsonDocument::Compact);
    defaults.write(QJsonDocument(QJsonObject{{QStringLiteral("config.v1"),
                                              QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(document.toBase64())}}}})
                       .toJson());
}

}  // namespace

TEST(SharingSettingsOnX11, TheSearchOpensTheAdvancedGroupAtTheSavedAddressesAndTheSwitchShowsTheStatus)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    for (const char* tool : {"xdotool", "import"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    const QString program = TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane");
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

    TempFolder temp;
    writeSharingConfig(temp);
    QProcess app;
    app.setProcessEnvironment(x11tests::programEnvironment(*server, temp));
    if (const std::optional<QString> wrapper = x11tests::namespaceWrapper())
        app.start(*wrapper, {program, QStringLiteral("--show-settings")});
    else
        app.start(program, {QStringLiteral("--show-settings")});
    ASSERT_TRUE(app.waitForStarted());
    const auto end = [&] {
        if (app.state() == QProcess::NotRunning) return;
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(20'000)) {
            app.kill();
            app.waitForFinished(5'000);
        }
    };
    const auto hangGuard = std::chrono::seconds(60);
    std::optional<x11tests::XWindow> window;
    const bool opened = waitUntil(
        [&] { return (window = sharingSettingsWindow(*server)).has_value() || app.state() == QProcess::NotRunning; }, hangGuard);
    if (!opened || !window) {
        std::cerr << "The program's log:\n" << app.readAllStandardError().toStdString() << std::endl;
        end();
        FAIL() << "the settings window did not open";
    }

    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/sharing/x11"));
    QDir().mkpath(folder);
    const QString grabbed = temp.file(QStringLiteral("grab.png"));
    const auto grab = [&] {
        server->run({QStringLiteral("import"), QStringLiteral("-window"), window->id, grabbed});
        return QImage(grabbed).convertToFormat(QImage::Format_RGB32);
    };
    // A grab once the window is painted, differs from `from` and stays the same for three grabs
    // in a row (the scroll and the highlight's fade are over).
    const auto settled = [&](const QImage& from) {
        QImage a, b, c;
        const bool ok = waitUntil(
            [&] {
                a = std::exchange(b, std::exchange(c, grab()));
                return !c.isNull() && c == b && b == a && c != from && c.pixel(c.rect().center()) != qRgb(0, 0, 0);
            },
            hangGuard);
        return ok ? c : QImage();
    };
    const auto search = [&](const QString& text) {
        server->xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window->id});
        server->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        server->xdotool({QStringLiteral("type"), text});
        server->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    };

    const QImage general = settled(QImage());
    ASSERT_FALSE(general.isNull());

    // A saved address's entry: the clipboard page, the advanced group opened, its row in the middle.
    search(QStringLiteral("tailscale"));
    const QImage advanced = settled(general);
    ASSERT_FALSE(advanced.isNull());
    EXPECT_TRUE(advanced.save(folder + QStringLiteral("/advanced-from-search.png")));

    // The sharing switch's entry: the status row and the devices.
    search(QStringLiteral("peldrix"));
    const QImage status = settled(advanced);
    ASSERT_FALSE(status.isNull());
    EXPECT_TRUE(status.save(folder + QStringLiteral("/sharing-status.png")));
    EXPECT_EQ(app.state(), QProcess::Running);

    end();
}
