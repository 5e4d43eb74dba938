#pragma once

#include "Base/Locked.h"
#include "Platform/Permissions.h"

// Permissions of the simulated desktop, set by the script. Everything starts granted, on a
// system that guards nothing beyond what it knows (macOS 14.0, default pasteboard behaviour).
class SimPermissions : public SystemPermissions {
public:
    struct State {
        bool trusted = true;
        bool listenEventAccess = true;
        std::optional<int> accessPreflight = 0;  // absent: the system offers no preflight
        QString homeDirectory;
        int pasteboardAccessBehavior = pasteboardDefault;
        OperatingSystemVersion operatingSystemVersion{14, 0, 0};
        // What the program asked for: Accessibility prompts shown, listen requests, preflight
        // calls and the service of the last one.
        int accessibilityPrompts = 0;
        int listenEventRequests = 0;
        int preflightCalls = 0;
        QString lastPreflightService;
    };

    bool isProcessTrusted(bool prompt = false) override;
    bool preflightListenEventAccess() const override;
    bool requestListenEventAccess() override;
    std::optional<int> accessPreflight(const QString& service) const override;
    QString homeDirectory() const override;
    int pasteboardAccessBehavior() const override;
    OperatingSystemVersion operatingSystemVersion() const override;

    State state() const { return m_state.read(); }
    void setTrusted(bool v) { change([&](State& s) { s.trusted = v; }); }
    void setListenEventAccess(bool v) { change([&](State& s) { s.listenEventAccess = v; }); }
    void setAccessPreflight(std::optional<int> v) { change([&](State& s) { s.accessPreflight = v; }); }
    void setHomeDirectory(const QString& v) { change([&](State& s) { s.homeDirectory = v; }); }
    void setPasteboardAccessBehavior(int v) { change([&](State& s) { s.pasteboardAccessBehavior = v; }); }
    void setOperatingSystemVersion(OperatingSystemVersion v) { change([&](State& s) { s.operatingSystemVersion = v; }); }

private:
    template <typename F>
    void change(F&& body) { m_state.withLock(std::forward<F>(body)); }

    mutable Locked<State> m_state;
};
