#pragma once

#include "Platform/Permissions.h"

#include <mutex>

// Permissions of the simulated desktop, set by the script. Everything starts granted, on a
// system that guards nothing beyond what it knows (macOS 14.0, default pasteboard behaviour).
class SimPermissions : public SystemPermissions {
public:
    bool isProcessTrusted(bool prompt = false) override;
    bool preflightListenEventAccess() const override;
    bool requestListenEventAccess() override;
    std::optional<int> accessPreflight(const QString& service) const override;
    QString homeDirectory() const override;
    int pasteboardAccessBehavior() const override;
    OperatingSystemVersion operatingSystemVersion() const override;

    void setTrusted(bool trusted);
    void setListenEventAccess(bool granted);
    // Absent: the system offers no access preflight.
    void setAccessPreflight(std::optional<int> result);
    void setHomeDirectory(QString path);
    void setPasteboardAccessBehavior(int behavior);
    void setOperatingSystemVersion(OperatingSystemVersion version);

    // How often the Accessibility prompt and the listen request were asked for.
    int accessibilityPrompts() const;
    int listenEventRequests() const;
    // Preflight calls made, and the service of the last one.
    int preflightCalls() const;
    QString lastPreflightService() const;

private:
    mutable std::mutex m_mutex;
    bool m_trusted = true;
    bool m_listen = true;
    std::optional<int> m_preflight = 0;
    QString m_home;
    int m_behavior = pasteboardDefault;
    OperatingSystemVersion m_version{14, 0, 0};
    int m_prompts = 0;
    int m_listenRequests = 0;
    mutable int m_preflightCalls = 0;
    mutable QString m_lastService;
};
