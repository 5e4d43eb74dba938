#pragma once

#include "Platform/DesktopPlaces.h"

#include <QString>

#include <optional>

// A Linux desktop's places as a test sets them: the file manager's and the system monitor's names
// (the same in every language), no privacy switches, display modes for the session.
class FakeLinuxDesktopPlaces final : public DesktopPlaces {
public:
    FakeLinuxDesktopPlaces(QString fileManager, std::optional<QString> systemMonitor)
        : m_fileManager(std::move(fileManager)), m_systemMonitor(std::move(systemMonitor))
    {
    }
    Kind kind() const override { return Kind::freedesktop; }
    QString fileManagerName(const QLocale&) const override { return m_fileManager; }
    std::optional<QString> systemMonitorName(const QLocale&) const override { return m_systemMonitor; }
    bool hasPrivacySettings() const override { return false; }
    ModeLifetime displayModeLifetime() const override { return ModeLifetime::session; }

private:
    QString m_fileManager;
    std::optional<QString> m_systemMonitor;
};
