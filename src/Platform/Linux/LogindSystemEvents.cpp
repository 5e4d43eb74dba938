#include "Platform/Linux/LogindSystemEvents.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The power profiles daemon by its first name and by the one it has taken since; its service, its
// object and its interface have the same name.
struct PowerProfilesName {
    QString service, path;
};
const PowerProfilesName powerProfilesNames[] = {
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")},
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"), QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
};

// Runs `done` with the reply of `message`, sent without waiting.
template <typename Done>
void callAsync(QDBusConnection& bus, QObject* context, const QDBusMessage& message, Done done)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done](QDBusPendingCallWatcher*) {
        done(watcher->reply());
        watcher->deleteLater();
    });
}

bool isPowerSaver(const QVariant& profile) { return profile.toString() == QLatin1String("power-saver"); }

}  // namespace

LogindSystemEvents::LogindSystemEvents() : LogindSystemEvents(Options{}) { }

LogindSystemEvents::LogindSystemEvents(Options options) : m_options(std::move(options))
{
    if (m_options.pid == 0) m_options.pid = QCoreApplication::applicationPid();
    if (m_options.sessionID.isEmpty()) m_options.sessionID = qEnvironmentVariable("XDG_SESSION_ID");
}

LogindSystemEvents::~LogindSystemEvents()
{
    m_lifetime.end();
    releaseInhibitor();
    if (m_bus && m_options.busAddress) QDBusConnection::disconnectFromBus(m_connectionName);
}

void LogindSystemEvents::start()
{
    if (m_started) return;
    m_started = true;
    m_connectionName = QStringLiteral("Tovrane.logind.%1").arg(quintptr(this));
    // Connecting talks to the bus and waits for its answer: never on the main thread.
    auto slot = std::make_shared<std::optional<QDBusConnection>>();
    std::function<void()> deliver = m_lifetime.guard([this, slot] {
        if (*slot) connected(**slot);
    });
    std::thread([address = m_options.busAddress, name = m_connectionName, slot, deliver = std::move(deliver)]() mutable {
        *slot = address ? QDBusConnection::connectToBus(*address, name) : QDBusConnection::systemBus();
        MainQueue::async(std::move(deliver));
    }).detach();
}

void LogindSystemEvents::connected(const QDBusConnection& bus)
{
    m_bus = bus;
    if (!m_bus->isConnected()) {
        Log::app().notice(QStringLiteral("系统总线不可用：收不到睡眠、锁屏和会话切换"));
        return;
    }
    m_bus->connect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    for (const PowerProfilesName& name : powerProfilesNames)
        m_bus->connect(name.service, name.path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                       SLOT(powerPropertiesChanged(QString, QVariantMap, QStringList)));
    takeInhibitor();
    findSession();
    readPowerProfile(0);
}

// Asks the daemon by its `index`-th name for its profile, and by the next name when none answers.
void LogindSystemEvents::readPowerProfile(std::size_t index)
{
    if (index >= std::size(powerProfilesNames)) return;  // no daemon: not low power
    const PowerProfilesName& name = powerProfilesNames[index];
    QDBusMessage get = QDBusMessage::createMethodCall(name.service, name.path, propertiesInterface, QStringLiteral("Get"));
    get << name.service << QStringLiteral("ActiveProfile");
    callAsync(*m_bus, this, get, [this, index, service = name.service](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            readPowerProfile(index + 1);
            return;
        }
        m_powerService = service;
        setLowPower(isPowerSaver(reply.arguments().constFirst().value<QDBusVariant>().variant()), false);
    });
}

void LogindSystemEvents::unavailable(const QString& what)
{
    if (m_saidUnavailable) return;
    m_saidUnavailable = true;
    Log::app().notice(QStringLiteral("logind 不可用（%1）：收不到睡眠、锁屏和会话切换").arg(what));
}

void LogindSystemEvents::takeInhibitor()
{
    if (!m_bus || m_inhibitor >= 0 || m_inhibitRequested) return;
    m_inhibitRequested = true;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(login1, managerPath, managerInterface, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("sleep") << QStringLiteral("Tovrane") << QStringLiteral("保存剪贴板历史、暂停后台工作")
            << QStringLiteral("delay");
    callAsync(*m_bus, this, inhibit, [this](const QDBusMessage& reply) {
        m_inhibitRequested = false;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            unavailable(reply.errorMessage());
            return;
        }
        const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        if (!descriptor.isValid()) return;
        // The message owns its descriptor: keep a copy of our own.
        const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return;
        if (m_sleeping || m_inhibitor >= 0) {
            ::close(fd);  // asleep meanwhile, or already held
            return;
        }
        m_inhibitor = fd;
    });
}

void LogindSystemEvents::releaseInhibitor()
{
    if (m_inhibitor < 0) return;
    ::close(m_inhibitor);
    m_inhibitor = -1;
}

void LogindSystemEvents::findSession()
{
    QDBusMessage byPid = QDBusMessage::createMethodCall(login1, managerPath, managerInterface, QStringLiteral("GetSessionByPID"));
    byPid << quint32(m_options.pid);
    callAsync(*m_bus, this, byPid, [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            watchSession(reply.arguments().constFirst().value<QDBusObjectPath>().path());
            return;
        }
        if (m_options.sessionID.isEmpty()) {
            unavailable(reply.errorMessage());
            return;
        }
        QDBusMessage byID = QDBusMessage::createMethodCall(login1, managerPath, managerInterface, QStringLiteral("GetSession"));
        byID << m_options.sessionID;
        callAsync(*m_bus, this, byID, [this](const QDBusMessage& second) {
            if (second.type() == QDBusMessage::ReplyMessage && !second.arguments().isEmpty())
                watchSession(second.arguments().constFirst().value<QDBusObjectPath>().path());
            else
                unavailable(second.errorMessage());
        });
    });
}

void LogindSystemEvents::watchSession(const QString& path)
{
    if (path.isEmpty()) return;
    m_sessionPath = path;
    m_bus->connect(login1, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                   SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus->connect(login1, path, sessionInterface, QStringLiteral("Lock"), this, SLOT(sessionLock()));
    m_bus->connect(login1, path, sessionInterface, QStringLiteral("Unlock"), this, SLOT(sessionUnlock()));
    QDBusMessage getAll = QDBusMessage::createMethodCall(login1, path, propertiesInterface, QStringLiteral("GetAll"));
    getAll << sessionInterface;
    callAsync(*m_bus, this, getAll, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        QVariantMap properties;
        reply.arguments().constFirst().value<QDBusArgument>() >> properties;
        if (properties.contains(QStringLiteral("Active"))) setActive(properties.value(QStringLiteral("Active")).toBool(), false);
        if (properties.contains(QStringLiteral("LockedHint")))
            setLocked(properties.value(QStringLiteral("LockedHint")).toBool(), false);
    });
}

void LogindSystemEvents::prepareForSleep(bool starting)
{
    if (starting == m_sleeping) return;
    m_sleeping = starting;
    if (starting) {
        notify(SystemEvent::willSleep);
        // Everything that had to happen before sleep has happened: logind may go on.
        releaseInhibitor();
    } else {
        notify(SystemEvent::didWake);
        takeInhibitor();
    }
}

void LogindSystemEvents::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != sessionInterface) return;
    if (changed.contains(QStringLiteral("Active"))) setActive(changed.value(QStringLiteral("Active")).toBool(), true);
    if (changed.contains(QStringLiteral("LockedHint"))) setLocked(changed.value(QStringLiteral("LockedHint")).toBool(), true);
}

void LogindSystemEvents::sessionLock() { setLocked(true, true); }
void LogindSystemEvents::sessionUnlock() { setLocked(false, true); }

void LogindSystemEvents::powerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    // The daemon's changes under the name it answered by (it may own both and tell each change twice).
    if (interface.isEmpty() || interface != m_powerService || !changed.contains(QStringLiteral("ActiveProfile"))) return;
    setLowPower(isPowerSaver(changed.value(QStringLiteral("ActiveProfile"))), true);
}

void LogindSystemEvents::setActive(bool active, bool announce)
{
    if (active == m_active) return;
    m_active = active;
    if (announce) notify(active ? SystemEvent::sessionDidBecomeActive : SystemEvent::sessionDidResignActive);
}

void LogindSystemEvents::setLocked(bool locked, bool announce)
{
    if (locked == m_locked) return;
    m_locked = locked;
    if (announce) notify(locked ? SystemEvent::screenIsLocked : SystemEvent::screenIsUnlocked);
}

void LogindSystemEvents::setLowPower(bool lowPower, bool announce)
{
    if (lowPower == m_lowPower) return;
    m_lowPower = lowPower;
    if (announce) notify(SystemEvent::powerStateDidChange);
}

void LogindSystemEvents::notify(SystemEvent event) { m_observers.notify(event); }
