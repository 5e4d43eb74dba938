#include "Platform/Sim/SimPermissions.h"

bool SimPermissions::isProcessTrusted(bool prompt)
{
    return m_state.withLock([&](State& s) {
        if (prompt && !s.trusted) ++s.accessibilityPrompts;
        return s.trusted;
    });
}

bool SimPermissions::preflightListenEventAccess() const { return m_state.read().listenEventAccess; }

bool SimPermissions::requestListenEventAccess()
{
    return m_state.withLock([](State& s) {
        ++s.listenEventRequests;
        return s.listenEventAccess;
    });
}

std::optional<int> SimPermissions::accessPreflight(const QString& service) const
{
    return m_state.withLock([&](State& s) {
        if (s.accessPreflight) {
            ++s.preflightCalls;
            s.lastPreflightService = service;
        }
        return s.accessPreflight;
    });
}

QString SimPermissions::homeDirectory() const { return m_state.read().homeDirectory; }

int SimPermissions::pasteboardAccessBehavior() const { return m_state.read().pasteboardAccessBehavior; }

OperatingSystemVersion SimPermissions::operatingSystemVersion() const { return m_state.read().operatingSystemVersion; }
