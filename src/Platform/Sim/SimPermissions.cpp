#include "Platform/Sim/SimPermissions.h"

bool SimPermissions::isProcessTrusted(bool prompt)
{
    return m_state.withLock([&](State& s) {
        if (prompt && !s.accessibility) ++s.accessibilityPrompts;
        return s.accessibility;
    });
}

bool SimPermissions::preflightListenEventAccess() const { return m_state.read().inputMonitoring; }

bool SimPermissions::requestListenEventAccess()
{
    return m_state.withLock([](State& s) {
        ++s.listenEventRequests;
        return s.inputMonitoring;
    });
}

std::optional<int> SimPermissions::accessPreflight(const QString& service) const
{
    return m_state.withLock([&](State& s) -> std::optional<int> {
        if (!s.preflightOffered) return std::nullopt;
        ++s.preflightCalls;
        s.lastPreflightService = service;
        if (s.preflightAnswer) return s.preflightAnswer;
        bool granted = true;
        if (service == QLatin1String("kTCCServiceSystemPolicyAllFiles"))
            granted = s.fullDiskAccess;
        else if (service == QLatin1String("kTCCServiceScreenCapture"))
            granted = s.screenRecording;
        else if (service == QLatin1String("kTCCServiceListenEvent"))
            granted = s.inputMonitoring;
        else if (service == QLatin1String("kTCCServiceAccessibility"))
            granted = s.accessibility;
        return granted ? 0 : 1;
    });
}

QString SimPermissions::homeDirectory() const { return m_state.read().homeDirectory; }

int SimPermissions::pasteboardAccessBehavior() const { return m_state.read().pasteboardAccessBehavior; }

OperatingSystemVersion SimPermissions::operatingSystemVersion() const { return m_state.read().operatingSystemVersion; }

SimPermissions::Automation SimPermissions::automation(const QString& target, bool ask)
{
    return m_state.withLock([&](State& s) {
        auto it = s.automation.find(target);
        const Automation choice = it == s.automation.end() ? Automation::undetermined : it->second;
        if (choice != Automation::undetermined || !ask) return choice;
        ++s.automationPrompts[target];
        if (s.automationAnswer != Automation::undetermined) s.automation[target] = s.automationAnswer;
        return s.automationAnswer;
    });
}
