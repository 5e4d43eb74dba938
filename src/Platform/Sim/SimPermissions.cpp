#include "Platform/Sim/SimPermissions.h"

bool SimPermissions::isProcessTrusted(bool prompt)
{
    std::lock_guard guard(m_mutex);
    if (prompt && !m_trusted) ++m_prompts;
    return m_trusted;
}

bool SimPermissions::preflightListenEventAccess() const
{
    std::lock_guard guard(m_mutex);
    return m_listen;
}

bool SimPermissions::requestListenEventAccess()
{
    std::lock_guard guard(m_mutex);
    ++m_listenRequests;
    return m_listen;
}

std::optional<int> SimPermissions::accessPreflight(const QString& service) const
{
    std::lock_guard guard(m_mutex);
    if (!m_preflight) return std::nullopt;
    ++m_preflightCalls;
    m_lastService = service;
    return m_preflight;
}

QString SimPermissions::homeDirectory() const
{
    std::lock_guard guard(m_mutex);
    return m_home;
}

int SimPermissions::pasteboardAccessBehavior() const
{
    std::lock_guard guard(m_mutex);
    return m_behavior;
}

OperatingSystemVersion SimPermissions::operatingSystemVersion() const
{
    std::lock_guard guard(m_mutex);
    return m_version;
}

void SimPermissions::setTrusted(bool trusted)
{
    std::lock_guard guard(m_mutex);
    m_trusted = trusted;
}

void SimPermissions::setListenEventAccess(bool granted)
{
    std::lock_guard guard(m_mutex);
    m_listen = granted;
}

void SimPermissions::setAccessPreflight(std::optional<int> result)
{
    std::lock_guard guard(m_mutex);
    m_preflight = result;
}

void SimPermissions::setHomeDirectory(QString path)
{
    std::lock_guard guard(m_mutex);
    m_home = std::move(path);
}

void SimPermissions::setPasteboardAccessBehavior(int behavior)
{
    std::lock_guard guard(m_mutex);
    m_behavior = behavior;
}

void SimPermissions::setOperatingSystemVersion(OperatingSystemVersion version)
{
    std::lock_guard guard(m_mutex);
    m_version = version;
}

int SimPermissions::accessibilityPrompts() const
{
    std::lock_guard guard(m_mutex);
    return m_prompts;
}

int SimPermissions::listenEventRequests() const
{
    std::lock_guard guard(m_mutex);
    return m_listenRequests;
}

int SimPermissions::preflightCalls() const
{
    std::lock_guard guard(m_mutex);
    return m_preflightCalls;
}

QString SimPermissions::lastPreflightService() const
{
    std::lock_guard guard(m_mutex);
    return m_lastService;
}
