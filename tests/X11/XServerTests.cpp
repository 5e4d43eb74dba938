// The test's X server and its desktop's session bus belong to the test: a client of another
// program cannot reach the server, and the bus starts only the services the test provides.

#include "XServerSuite.h"

#include "support/TempFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <utility>

class XServerSession : public XServerSuite { };

TEST_F(XServerSession, OnlyClientsWithTheTestsCookieReachTheServer)
{
    const auto rootProperty = [&](const QString& authority) {
        QProcess xprop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), s_server->display());
        env.insert(QStringLiteral("XAUTHORITY"), authority);
        xprop.setProcessEnvironment(env);
        xprop.setProcessChannelMode(QProcess::MergedChannels);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (!xprop.waitForFinished(10000)) return std::pair(-1, QString());
        return std::pair(xprop.exitCode(), QString::fromUtf8(xprop.readAll()));
    };
    const auto [ownStatus, own] = rootProperty(XServer::authorityFile());
    EXPECT_EQ(ownStatus, 0) << own.toStdString();
    EXPECT_TRUE(own.contains(QStringLiteral("window id"))) << own.toStdString();

    // Another program of this user: no cookie, or another one.
    TempFolder temp;
    QFile empty(temp.file(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile other(temp.file(QStringLiteral("other")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    const QByteArray name = "MIT-MAGIC-COOKIE-1";
    other.write(QByteArray("\xff\xff\0\0\0\0\0", 7) + char(name.size()) + name + QByteArray("\0\x10", 2) + QByteArray(16, 'x'));
    other.close();
    for (const QString& authority : {empty.fileName(), other.fileName(), temp.file(QStringLiteral("missing"))}) {
        SCOPED_TRACE(authority.toStdString());
        const auto [status, said] = rootProperty(authority);
        EXPECT_NE(status, 0) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("window id"))) << said.toStdString();
    }
}

TEST_F(XServerSession, TheDesktopsBusStartsOnlyTheServicesTheTestProvides)
{
    const QString own = QStringLiteral("org.example.TovraneTest.Service");
    {
        QFile service(s_server->serviceFolder() + QLatin1Char('/') + own + QStringLiteral(".service"));
        ASSERT_TRUE(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=" + own.toUtf8() + "\nExec=/bin/true\n");
    }
    const QString connection = QStringLiteral("xserver-session-test");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(s_server->sessionBus(), connection);
        ASSERT_TRUE(bus.isConnected()) << s_server->sessionBus().toStdString();
        // Read again now, rather than when the daemon sees the new file.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
        const QDBusReply<QStringList> names = bus.interface()->call(QStringLiteral("ListActivatableNames"));
        ASSERT_TRUE(names.isValid()) << names.error().message().toStdString();
        EXPECT_TRUE(names.value().contains(own)) << names.value().join(QLatin1Char(' ')).toStdString();
        // Nothing of what the machine has installed (with a desktop: its file manager, its settings).
        for (const QString& file : QDir(QStringLiteral("/usr/share/dbus-1/services")).entryList({QStringLiteral("*.service")})) {
            const QString installed = file.chopped(8);
            EXPECT_FALSE(names.value().contains(installed)) << installed.toStdString();
        }
    }
    QDBusConnection::disconnectFromBus(connection);
}
