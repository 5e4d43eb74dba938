#include "AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

AccessibilityBus::AccessibilityBus(const QString& folder, const QString& display) : m_folder(folder)
{
    // A bus that can start no service: only the launcher started below may answer for the
    // accessibility bus, and nothing the machine has installed joins this desktop.
    const auto started = m_daemon.start(&m_why, {}, QStringLiteral("unix:path=") + folder + QStringLiteral("/session-bus"));
    if (!started) return;
    const QString session = *started;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session);
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    m_launcher.setProcessEnvironment(env);
    m_launcher.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
    m_launcher.setArguments({QStringLiteral("--launch-immediately")});
    m_launcher.start();
    if (!m_launcher.waitForStarted()) {
        m_why = QStringLiteral("at-spi-bus-launcher did not start (at-spi2-core)");
        return;
    }

    // The launcher answers on the session bus once it has started the accessibility bus.
    const QString name = QStringLiteral("tovrane-test-session-%1").arg(quintptr(this));
    {
        QDBusConnection bus = QDBusConnection::connectToBus(session, name);
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        // Asked before the launcher has taken its name: no answer yet (the bus can start none).
        ask.setAutoStartService(false);
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && m_accessibility.isEmpty();) {
            const QDBusMessage reply = bus.call(ask, QDBus::Block, 1000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                m_accessibility = reply.arguments().front().toString();
            else
                QThread::msleep(50);  // the launcher is another process still starting
        }
    }
    QDBusConnection::disconnectFromBus(name);
    if (m_accessibility.isEmpty()) {
        m_why = QStringLiteral("at-spi-bus-launcher gave no accessibility bus");
        return;
    }
    m_session = session;
}

AccessibilityBus::~AccessibilityBus()
{
    m_launcher.terminate();
    m_launcher.waitForFinished(5000);
    m_daemon.stop();
}

QStringList AccessibilityBus::clientEnvironment() const
{
    return {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_session, QStringLiteral("XDG_RUNTIME_DIR=") + m_folder,
            QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"), QStringLiteral("QT_QPA_PLATFORM=xcb")};
}

int AccessibilityBus::registeredApplications() const
{
    if (m_accessibility.isEmpty()) return -1;
    static int asked = 0;
    const QString name = QStringLiteral("accessibility-registry-%1").arg(++asked);
    int count = -1;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_accessibility, name);
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        ask << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("ChildCount");
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            count = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toInt();
    }
    QDBusConnection::disconnectFromBus(name);
    return count;
}
