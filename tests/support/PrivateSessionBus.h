#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>

// A D-Bus session bus of a test's own: a dbus-daemon started for it, ended by stop() (after the
// test has dropped its connections) or with the object.
class PrivateSessionBus {
public:
    ~PrivateSessionBus() { stop(); }

    // Starts the daemon and returns its address; none, with the reason in `why`, when it cannot.
    std::optional<QString> start(QString* why)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            *why = QStringLiteral("dbus-daemon is not installed");
            return std::nullopt;
        }
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000)) {
            *why = QStringLiteral("dbus-daemon did not start");
            return std::nullopt;
        }
        QString address;
        QElapsedTimer timer;
        timer.start();
        while (!address.contains(QLatin1Char('\n')) && timer.elapsed() < 5000) {
            m_daemon.waitForReadyRead(10);
            address += QString::fromUtf8(m_daemon.readAllStandardOutput());
        }
        if (!address.contains(QLatin1Char('\n'))) {
            *why = QStringLiteral("dbus-daemon printed no address");
            return std::nullopt;
        }
        return address.trimmed();
    }

    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning) return;
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

private:
    QProcess m_daemon;
};
