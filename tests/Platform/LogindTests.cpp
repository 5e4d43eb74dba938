#include "Platform/Linux/LogindSystemEvents.h"

#include "support/PrivateSessionBus.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

const QString sessionObject = QStringLiteral("/org/freedesktop/login1/session/_31");

bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

}  // namespace

// logind as far as the program uses it: the manager hands out delay inhibitors (the read ends of
// their pipes stay here, so the test sees when the program lets go) and finds sessions.
class StandInLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~StandInLoginManager() override
    {
        for (int fd : readEnds) ::close(fd);
    }
    std::mutex mutex;
    std::vector<int> readEnds;
    std::atomic<int> inhibits{0};
    std::atomic<bool> calledOnMainThread{false};

    // Whether the inhibitor handed out last is still held by someone.
    bool lastHeld()
    {
        std::lock_guard guard(mutex);
        if (readEnds.empty()) return false;
        char byte = 0;
        return ::read(readEnds.back(), &byte, 1) < 0 && errno == EAGAIN;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) calledOnMainThread = true;
        if (what != QLatin1String("sleep") || mode != QLatin1String("delay")) return {};
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return {};
        {
            std::lock_guard guard(mutex);
            readEnds.push_back(fds[0]);
        }
        ++inhibits;
        QDBusUnixFileDescriptor descriptor(fds[1]);  // a copy of its own
        ::close(fds[1]);
        return descriptor;
    }
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionObject); }
};

class StandInSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool active() const { return true; }
    bool lockedHint() const { return false; }
};

// The power profiles daemon: its ActiveProfile property, under whatever interface name it is asked.
class StandInPowerProfiles : public QDBusVirtualObject {
public:
    std::atomic<int> asked{0};
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") || message.member() != QLatin1String("Get")
            || message.arguments().value(1).toString() != QLatin1String("ActiveProfile"))
            return false;
        ++asked;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("power-saver")))));
        return true;
    }
};

class LogindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        const std::optional<QString> started = bus.start(&why);
        if (!started) {
            if (why.contains(QLatin1String("not installed"))) GTEST_SKIP() << why.toStdString();
            FAIL() << why.toStdString();
        }
        address = *started;

        // The stand-in logind answers on a thread of its own.
        thread.start();
        manager.moveToThread(&thread);
        session.moveToThread(&thread);
        logind = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("standin-logind")));
        ASSERT_TRUE(logind->isConnected());
        ASSERT_TRUE(logind->registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(logind->registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logind->registerObject(sessionObject, &session,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    }
    void TearDown() override
    {
        if (logind) {
            logind->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
            logind->unregisterObject(sessionObject);
            QDBusConnection::disconnectFromBus(QStringLiteral("standin-logind"));
        }
        thread.quit();
        thread.wait();
        bus.stop();
    }

    void prepareForSleep(bool starting)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << starting;
        logind->send(signal);
    }
    void sessionChanged(const QString& property, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(sessionObject, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{property, value}} << QStringList{};
        logind->send(signal);
    }
    void sessionSignal(const QString& name)
    {
        logind->send(QDBusMessage::createSignal(sessionObject, QStringLiteral("org.freedesktop.login1.Session"), name));
    }

    PrivateSessionBus bus;
    QString address;
    QThread thread;
    StandInLoginManager manager;
    StandInSession session;
    std::unique_ptr<QDBusConnection> logind;
};

TEST_F(LogindTest, SleepSessionAndLockChangesArriveOnceOnTheMainThread)
{
    LogindSystemEvents events(LogindSystemEvents::Options{address, 4242, QString()});
    std::vector<SystemEvent> seen;
    bool offMain = false;
    auto subscription = events.addObserver([&](SystemEvent e) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMain = true;
        seen.push_back(e);
    });
    events.start();
    ASSERT_TRUE(waitFor([&] { return events.holdsInhibitor() && !events.sessionPath().isEmpty(); }));
    EXPECT_EQ(events.sessionPath(), sessionObject);
    EXPECT_TRUE(manager.lastHeld());
    EXPECT_FALSE(manager.calledOnMainThread);

    // Each change once, repeats ignored; a later change shows the repeats have been read.
    prepareForSleep(true);
    prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return !events.holdsInhibitor(); }));
    EXPECT_TRUE(waitFor([&] { return !manager.lastHeld(); }));  // released once the observers ran
    prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 2 && events.holdsInhibitor(); }));
    EXPECT_EQ(manager.inhibits.load(), 2);  // taken again after wake

    sessionChanged(QStringLiteral("Active"), false);
    sessionChanged(QStringLiteral("Active"), false);
    sessionChanged(QStringLiteral("Active"), true);
    sessionChanged(QStringLiteral("LockedHint"), true);
    sessionSignal(QStringLiteral("Lock"));  // already locked
    sessionSignal(QStringLiteral("Unlock"));
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 6; }));
    QCoreApplication::processEvents();
    const std::vector<SystemEvent> expected{SystemEvent::willSleep,
                                            SystemEvent::didWake,
                                            SystemEvent::sessionDidResignActive,
                                            SystemEvent::sessionDidBecomeActive,
                                            SystemEvent::screenIsLocked,
                                            SystemEvent::screenIsUnlocked};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(offMain);
}

// The power profiles daemon under either of its names: its "power-saver" profile is Low Power
// Mode, and a change of profile told under the name it answered by is one event.
TEST_F(LogindTest, ThePowerSaverProfileIsLowPowerModeUnderEitherNameOfTheDaemon)
{
    const struct {
        const char* service;
        const char* path;
    } names[] = {{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
                 {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"}};
    for (const auto& name : names) {
        SCOPED_TRACE(name.service);
        const QString service = QString::fromLatin1(name.service), path = QString::fromLatin1(name.path);
        StandInPowerProfiles daemon;
        daemon.moveToThread(&thread);
        const QString connectionName = QStringLiteral("standin-power-") + service;
        {
            QDBusConnection power = QDBusConnection::connectToBus(address, connectionName);
            ASSERT_TRUE(power.isConnected());
            ASSERT_TRUE(power.registerService(service));
            ASSERT_TRUE(power.registerVirtualObject(path, &daemon));
        }
        LogindSystemEvents events(LogindSystemEvents::Options{address, 4242, QString()});
        int changes = 0;
        auto subscription = events.addObserver([&](SystemEvent e) { changes += e == SystemEvent::powerStateDidChange; });
        events.start();
        EXPECT_TRUE(waitFor([&] { return events.hasLowPowerSetting() && events.lowPowerMode(); }));

        QDBusMessage changed = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        changed << service << QVariantMap{{QStringLiteral("ActiveProfile"), QStringLiteral("balanced")}} << QStringList{};
        QDBusConnection(connectionName).send(changed);
        EXPECT_TRUE(waitFor([&] { return !events.lowPowerMode() && changes == 1; })) << changes << " changes";
        QDBusConnection(connectionName).unregisterObject(path);
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

TEST(LogindWithoutBus, OneLogLineAndNoEvent)
{
    LogCapture log;
    LogindSystemEvents events(LogindSystemEvents::Options{QStringLiteral("unix:path=/nonexistent/tovrane-bus"), 0, QString()});
    int count = 0;
    auto subscription = events.addObserver([&](SystemEvent) { ++count; });
    events.start();
    events.start();
    EXPECT_TRUE(waitFor([&] { return log.count(QStringLiteral("系统总线不可用")) > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(QStringLiteral("系统总线不可用")), 1);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(events.holdsInhibitor());
}

#include "LogindTests.moc"
