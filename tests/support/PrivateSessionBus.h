#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A D-Bus session bus of a test's own: a dbus-daemon started for it, ended by stop() (after the
// test has dropped its connections) or with the object.
//
// Its configuration is written here, not the machine's session configuration: the only services it
// can start are those in the folders the test names. A desktop installed on the machine (its file
// manager, its settings, its portal) has service files in /usr/share/dbus-1/services that the
// machine's session bus would start on the first call to their names; here such a call finds no
// one.
class PrivateSessionBus {
public:
    ~PrivateSessionBus() { stop(); }

    // Starts the daemon and returns its address; none, with the reason in `why`, when it cannot.
    // `serviceFolders` are the only folders of activatable services; `listen` is where it listens
    // (by default a socket of its own in a private folder).
    std::optional<QString> start(QString* why, const QStringList& serviceFolders = {}, const QString& listen = {})
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            *why = QStringLiteral("dbus-daemon is not installed");
            return std::nullopt;
        }
        if (!m_folder.isValid()) {
            *why = QStringLiteral("no private folder for the bus");
            return std::nullopt;
        }
        QFile config(m_folder.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || config.write(configuration(serviceFolders, listen.isEmpty() ? QStringLiteral("unix:path=")
                                                                                 + m_folder.filePath(QStringLiteral("bus"))
                                                                           : listen))
                   < 0) {
            *why = QStringLiteral("could not write the bus configuration");
            return std::nullopt;
        }
        config.close();
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000)) {
            *why = QStringLiteral("dbus-daemon did not start");
            return std::nullopt;
        }
        QString address;
        QElapsedTimer timer;
        timer.start();
        while (!address.contains(QLatin1Char('\n')) && timer.elapsed() < 10000 && m_daemon.state() == QProcess::Running) {
            m_daemon.waitForReadyRead(10);
            address += QString::fromUtf8(m_daemon.readAllStandardOutput());
        }
        if (!address.contains(QLatin1Char('\n'))) {
            *why = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
            stop();
            return std::nullopt;
        }
        m_address = address.trimmed();
        return m_address;
    }

    QString address() const { return m_address; }

    void stop()
    {
        m_address.clear();
        if (m_daemon.state() == QProcess::NotRunning) return;
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    // A session bus configuration with these folders as the only ones of services (none: nothing
    // can be started by name) and everything else allowed, as on a user's own session bus.
    static QByteArray configuration(const QStringList& serviceFolders, const QString& listen)
    {
        QByteArray out = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <keep_umask/>\n"
                         "  <listen>"
                         + listen.toHtmlEscaped().toUtf8()
                         + "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n";
        for (const QString& folder : serviceFolders)
            out += "  <servicedir>" + folder.toHtmlEscaped().toUtf8() + "</servicedir>\n";
        out += "</busconfig>\n";
        return out;
    }

private:
    QTemporaryDir m_folder;  // owner-only: its configuration and its socket
    QProcess m_daemon;
    QString m_address;
};
