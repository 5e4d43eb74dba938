#include "AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

AccessibilityBus::AccessibilityBus(const QString& folder, const QString& display) : m_folder(folder)
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:path=") + folder + QStringLiteral("/session-bus")});
    if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) {
        m_why = QStringLiteral("dbus-daemon did not start");
        return;
    }
    const QString session = QString::fromUtf8(m_daemon.readLine()).trimmed();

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
        // Asked before the launcher has taken its name, the session bus would start a launcher of
        // its own from the service file, without this folder and display: its bus lands in the
        // user's cache folder, where the launcher of a suite running beside this one puts its
        // bus too. Only the launcher started here may answer.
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
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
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
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                          QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        ask << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("ChildCount");
        const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            count = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toInt();
    }
    QDBusConnection::disconnectFromBus(name);
    return count;
}
