#include "XServer.h"

#include "support/PrivateSessionBus.h"
#include "support/StatusNotifierWatcherStandIn.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tray_bus {

using StatusNotifierWatcherStandIn::itemInterface;
using StatusNotifierWatcherStandIn::watcherPath;
using StatusNotifierWatcherStandIn::watcherService;
using Watcher = StatusNotifierWatcherStandIn::Watcher;

// A session bus of the test's own, that can start no service.
class PrivateBus {
public:
    explicit PrivateBus(const QString& folder)
    {
        QString why;
        address = m_bus.start(&why, {}, QStringLiteral("unix:path=") + folder + QStringLiteral("/bus")).value_or(QString());
    }
    QString address;

private:
    PrivateSessionBus m_bus;
};

QVariant readProperty(const QDBusConnection& bus, const QString& service, const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({itemInterface, name});
    // Asked asynchronously so that the test's loop keeps answering the watcher meanwhile.
    QDBusPendingCall pending = bus.asyncCall(get);
    waitUntil([&] { return pending.isFinished(); });
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// The images of an a(iiay): width, height, ARGB32 in network byte order.
struct BusPixmap {
    int w = 0, h = 0;
    QByteArray data;
};
std::vector<BusPixmap> readPixmaps(const QDBusArgument& arg)
{
    std::vector<BusPixmap> pixmaps;
    arg.beginArray();
    while (!arg.atEnd()) {
        BusPixmap p;
        arg.beginStructure();
        arg >> p.w >> p.h >> p.data;
        arg.endStructure();
        pixmaps.push_back(p);
    }
    arg.endArray();
    return pixmaps;
}

// The tool tip's title: the third member of (s a(iiay) s s).
QString toolTipTitle(const QVariant& value)
{
    const QDBusArgument arg = value.value<QDBusArgument>();
    QString iconName, title, description;
    arg.beginStructure();
    arg >> iconName;
    readPixmaps(arg);
    arg >> title >> description;
    arg.endStructure();
    return title;
}

// The largest image of an a(iiay).
QImage largestPixmap(const QVariant& value)
{
    QImage best;
    for (const auto& [w, h, data] : readPixmaps(value.value<QDBusArgument>())) {
        if (w <= best.width() || data.size() < qsizetype(w) * h * 4) continue;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(data.constData()) + 4 * (y * w + x);
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        best = image;
    }
    return best;
}

// The helper's lines that start with "menu: ".
QStringList menus(const QString& output)
{
    QStringList found;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("menu: "))) found << line.mid(6);
    return found;
}

}  // namespace tray_bus

using namespace tray_bus;

// With a StatusNotifier host on the session bus, the item registers with the watcher and exports
// its title, tool tip and icon for the state; Activate and ContextMenu both open the status menu.
TEST(X11TrayBus, TheItemRegistersExportsItsStateAndOpensTheMenuOnActivateAndContextMenu)
{
    QString why;
    auto server = XServer::start(&why);
    if (!server) SKIP_OR_FAIL_WITHOUT_X_SERVER(why);
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    TempFolder temp;
    PrivateBus privateBus(temp.path());
    ASSERT_FALSE(privateBus.address.isEmpty()) << "dbus-daemon did not start";
    // A connection of this bus only, let go at the end (Qt keeps named connections).
    static int runs = 0;
    const QString connectionName = QStringLiteral("tray-test-%1").arg(++runs);
    QDBusConnection bus = QDBusConnection::connectToBus(privateBus.address, connectionName);
    struct Disconnect {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect{connectionName};
    ASSERT_TRUE(bus.isConnected());
    Watcher watcher;
    struct Unregister {
        QDBusConnection& bus;
        ~Unregister() { bus.unregisterObject(watcherPath); }
    } unregister{bus};
    ASSERT_TRUE(bus.registerVirtualObject(watcherPath, &watcher));
    ASSERT_TRUE(bus.registerService(watcherService));

    QImage icons[2];
    for (const bool attention : {false, true}) {
        SCOPED_TRACE(attention ? "attention" : "all good");
        watcher.items.clear();
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server->display());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBus.address);
        env.insert(QStringLiteral("HOME"), temp.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.path() + QStringLiteral("/config"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        QString output;
        QObject::connect(&helper, &QProcess::readyReadStandardOutput,
                         [&] { output += QString::fromUtf8(helper.readAllStandardOutput()); });
        QStringList args{QStringLiteral("show"), TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols")};
        if (attention) args.insert(1, QStringLiteral("--attention"));
        helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../TrayHelper/tovrane_tray_helper"), args);
        ASSERT_TRUE(helper.waitForStarted());

        ASSERT_TRUE(waitUntil([&] { return !watcher.items.isEmpty(); })) << "the item did not register";
        const QString service = watcher.items.first();
        EXPECT_EQ(readProperty(bus, service, QStringLiteral("Title")).toString(), QStringLiteral("Tovrane"));
        const QString title = toolTipTitle(readProperty(bus, service, QStringLiteral("ToolTip")));
        EXPECT_EQ(title.split(QLatin1Char('\n')).first(),
                  attention ? QStringLiteral("Tovrane：需要授权") : QStringLiteral("Tovrane"));
        icons[attention] = largestPixmap(readProperty(bus, service, QStringLiteral("IconPixmap")));
        EXPECT_FALSE(icons[attention].isNull());

        for (const char* method : {"Activate", "ContextMenu"}) {
            SCOPED_TRACE(method);
            const qsizetype before = menus(output).size();
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"), itemInterface,
                                                               QString::fromLatin1(method));
            call.setArguments({10, 10});
            bus.asyncCall(call);
            ASSERT_TRUE(waitUntil([&] { return menus(output).size() > before; })) << "no menu opened";
            const QString rows = menus(output).last();
            EXPECT_TRUE(rows.contains(QStringLiteral("退出 Tovrane"))) << rows.toStdString();
            EXPECT_TRUE(rows.contains(QStringLiteral("  开始截图"))) << rows.toStdString();
            EXPECT_EQ(rows.contains(QStringLiteral("需要授权才能工作…")), attention) << rows.toStdString();
            // The tray host shows the item's tip over the menu unless the item has none meanwhile.
            EXPECT_TRUE(waitUntil([&] { return toolTipTitle(readProperty(bus, service, QStringLiteral("ToolTip"))).isEmpty(); }))
                << "the tool tip stayed while the menu is open";
            // Closed again before the next call, and the tip is back.
            const qsizetype closed = output.count(QStringLiteral("\nmenu closed\n"));
            server->xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(waitUntil([&] { return output.count(QStringLiteral("\nmenu closed\n")) > closed; }))
                << "Escape left the menu open";
            EXPECT_TRUE(waitUntil([&] { return toolTipTitle(readProperty(bus, service, QStringLiteral("ToolTip"))) == title; }));
        }
        helper.terminate();
        helper.waitForFinished(5000);
    }

    // The attention glyph has its dot in the lower-right corner; the normal one is hollow there.
    for (const bool attention : {false, true}) {
        const QImage& icon = icons[attention];
        if (icon.isNull()) continue;
        const int alpha = qAlpha(icon.pixel(int(icon.width() * 14.2 / 18), int(icon.height() * 14.2 / 18)));
        EXPECT_EQ(alpha > 128, attention) << "alpha " << alpha << " in " << icon.width() << "px";
    }
}
