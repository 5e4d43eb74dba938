#pragma once

#include "WaylandSession.h"

#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <signal.h>

#include <chrono>

// The program itself, from the build's bundle, started as a user starts it in the Wayland session:
// the session's variables, folders of its own, Qt's platform as Qt picks it there.
class ProgramOnWayland {
public:
    explicit ProgramOnWayland(WaylandSession& session, const QStringList& arguments = {}) : m_session(session)
    {
        m_data = m_temp.path() + QStringLiteral("/data");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString& variable : session.environment())
            env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        env.insert(QStringLiteral("HOME"), m_temp.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_temp.path() + QStringLiteral("/config"));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(TestPaths::bundle() + QStringLiteral("/Contents/MacOS/Tovrane"), arguments);
    }
    ~ProgramOnWayland()
    {
        if (m_app.state() == QProcess::NotRunning) return;
        ::kill(pid_t(m_app.processId()), SIGTERM);
        if (!m_app.waitForFinished(10000)) m_app.kill();
        m_app.waitForFinished(2000);
    }

    bool started() { return m_app.waitForStarted(); }

    // What the program has logged so far.
    QString log()
    {
        while (m_app.waitForReadyRead(0)) { }
        m_log += QString::fromUtf8(m_app.readAll());
        return m_log;
    }

    // The history file's items, newest first as the file keeps them (none while there is no file).
    QJsonArray historyItems() const
    {
        QDirIterator it(m_data, {QStringLiteral("history.json")}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext()) return {};
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        return doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("items")).toArray();
    }
    QStringList history() const
    {
        QStringList texts;
        for (const QJsonValue& item : historyItems()) texts.append(item.toObject().value(QStringLiteral("text")).toString());
        return texts;
    }

    // Whether the program has said that its clipboard watch has begun: a copy made before that
    // counts as seen, every one after it is recorded.
    bool watching()
    {
        using namespace std::chrono_literals;
        return waitForSession([&] { return log().contains(QStringLiteral("剪贴板监视已开始")); }, 60s);
    }

    // Copies `text` with wl-copy once the watch has begun, and waits until the history records it.
    bool copyOnceWatching(const QString& text)
    {
        using namespace std::chrono_literals;
        if (!watching()) return false;
        m_session.run({QStringLiteral("wl-copy"), QStringLiteral("--"), text});
        return waitForSession([&] { return history().contains(text); }, 30s);
    }

private:
    WaylandSession& m_session;
    TempFolder m_temp;
    QString m_data;
    QProcess m_app;
    QString m_log;
};
