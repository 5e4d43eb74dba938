#pragma once

#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// A session bus of the caller's own (dbus-daemon) with the desktop's accessibility bus launcher
// on it (at-spi-bus-launcher from at-spi2-core), in `folder`. Nothing here touches the
// developer's session.
class AccessibilityBus {
public:
    AccessibilityBus(const QString& folder, const QString& display);
    ~AccessibilityBus();

    // Empty when the bus or the launcher did not start; `why` then says why.
    QString sessionAddress() const { return m_session; }
    QString accessibilityAddress() const { return m_accessibility; }
    QString why() const { return m_why; }
    // What a Qt application needs to join this desktop's accessibility ("NAME=value").
    QStringList clientEnvironment() const;
    // How many applications have joined the accessibility bus's registry; -1 when it cannot be asked.
    int registeredApplications() const;

private:
    QString m_folder;
    PrivateSessionBus m_daemon;
    QProcess m_launcher;
    QString m_session, m_accessibility, m_why;
};
