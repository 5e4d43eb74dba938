#pragma once

#include "Base/ObserverList.h"
#include "Platform/SystemEvents.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The machine's sleep, the session's activity and lock, and Low Power Mode on Linux: logind
// (org.freedesktop.login1) and the power profiles daemon's "power-saver" profile on the system bus
// (net.hadess.PowerProfiles, or org.freedesktop.UPower.PowerProfiles where only that name is
// owned). Before sleeping logind waits for the program's delay inhibitor, which is released once the
// will-sleep observers have run and taken again after wake. Events arrive on the main thread, and
// only when the state really changed. Every call is asynchronous; without a bus, or without
// logind, one log line says so and no event comes. logind knows nothing of display sleep, so
// screensDidSleep and screensDidWake never arrive. Main thread.
class LogindSystemEvents final : public QObject, public SystemEvents {
    Q_OBJECT
public:
    struct Options {
        // The system bus's address; the system bus itself when absent.
        std::optional<QString> busAddress;
        qint64 pid = 0;  // this process when 0
        QString sessionID;  // XDG_SESSION_ID when empty
    };

    LogindSystemEvents();
    explicit LogindSystemEvents(Options options);
    ~LogindSystemEvents() override;

    // Connects to the bus on a thread of its own and then starts listening on the main thread;
    // returns at once, so start-up never waits for the bus.
    void start();

    Subscription addObserver(Observer observer) override { return m_observers.add(std::move(observer)); }
    bool lowPowerMode() const override { return m_lowPower; }
    bool hasLowPowerSetting() const override { return !m_powerService.isEmpty(); }

    // Whether the sleep delay inhibitor is held now; the session's object path once known.
    bool holdsInhibitor() const { return m_inhibitor >= 0; }
    QString sessionPath() const { return m_sessionPath; }

private Q_SLOTS:
    void prepareForSleep(bool starting);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void sessionLock();
    void sessionUnlock();
    void powerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void connected(const QDBusConnection& bus);
    void takeInhibitor();
    void releaseInhibitor();
    void findSession();
    void watchSession(const QString& path);
    void setActive(bool active, bool announce);
    void setLocked(bool locked, bool announce);
    void setLowPower(bool lowPower, bool announce);
    void readPowerProfile(std::size_t name);
    void notify(SystemEvent event);
    void unavailable(const QString& what);

    Options m_options;
    std::optional<QDBusConnection> m_bus;
    ObserverList<SystemEvent> m_observers;
    bool m_sleeping = false;
    bool m_active = true;
    bool m_locked = false;
    bool m_lowPower = false;
    QString m_powerService;  // the power profiles daemon's name that answered; empty before
    bool m_inhibitRequested = false;
    int m_inhibitor = -1;
    QString m_sessionPath;
    bool m_saidUnavailable = false;
    bool m_started = false;
    QString m_connectionName;
    Lifetime m_lifetime;  // last: the connecting thread's answer finds it ended
};
