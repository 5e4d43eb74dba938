#include "Platform/Sim/SimDesktop.h"

#include <algorithm>

#include <unistd.h>

SimDesktop::SimDesktop()
{
    Application own;
    own.pid = int(::getpid());
    own.bundleID = QStringLiteral(TOVRANE_BUNDLE_ID);
    own.name = QStringLiteral("Tovrane");
    own.isOwn = true;
    m_apps.push_back(own);
    m_frontPid = own.pid;
    m_recent.push_back(own.pid);
}

SimDesktop::Application SimDesktop::launch(std::optional<QString> bundleID, std::optional<QString> name)
{
    Application app;
    {
        std::lock_guard guard(m_mutex);
        app.pid = m_nextPid++;
        if (app.pid == int(::getpid())) app.pid = m_nextPid++;
        app.bundleID = std::move(bundleID);
        app.name = std::move(name);
        m_apps.push_back(app);
        m_recent.push_back(app.pid);
    }
    m_observers.notify(Change::launched, app);
    return app;
}

void SimDesktop::terminate(int pid)
{
    std::optional<Application> gone;
    std::optional<Application> newFront;
    {
        std::lock_guard guard(m_mutex);
        auto it = std::find_if(m_apps.begin(), m_apps.end(), [&](const Application& a) { return a.pid == pid; });
        if (it == m_apps.end() || it->isOwn) return;
        gone = *it;
        m_apps.erase(it);
        m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), pid), m_recent.end());
        if (m_frontPid == pid) {
            m_frontPid = int(::getpid());
            newFront = m_apps.front();
        }
    }
    m_observers.notify(Change::terminated, *gone);
    if (newFront) m_observers.notify(Change::activated, *newFront);
}

void SimDesktop::activate(int pid)
{
    std::optional<Application> app;
    {
        std::lock_guard guard(m_mutex);
        for (const auto& a : m_apps)
            if (a.pid == pid) app = a;
        if (!app || m_frontPid == pid) return;
        m_frontPid = pid;
        m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), pid), m_recent.end());
        m_recent.insert(m_recent.begin(), pid);
    }
    m_observers.notify(Change::activated, *app);
}

void SimDesktop::setBundlePath(int pid, std::optional<QString> path)
{
    std::lock_guard guard(m_mutex);
    for (auto& a : m_apps)
        if (a.pid == pid) a.bundlePath = std::move(path);
}

std::optional<SimDesktop::Application> SimDesktop::application(int pid) const
{
    std::lock_guard guard(m_mutex);
    for (const auto& a : m_apps)
        if (a.pid == pid) return a;
    return std::nullopt;
}

std::optional<SimDesktop::Application> SimDesktop::applicationWithBundleID(const QString& bundleID) const
{
    std::lock_guard guard(m_mutex);
    for (const auto& a : m_apps)
        if (a.bundleID == bundleID) return a;
    return std::nullopt;
}

std::vector<SimDesktop::Application> SimDesktop::applications() const
{
    std::lock_guard guard(m_mutex);
    return m_apps;
}

std::optional<SimDesktop::Application> SimDesktop::frontApplication() const
{
    std::lock_guard guard(m_mutex);
    for (const auto& a : m_apps)
        if (a.pid == m_frontPid) return a;
    return std::nullopt;
}

SimDesktop::Application SimDesktop::ownApplication() const
{
    std::lock_guard guard(m_mutex);
    return m_apps.front();
}

std::vector<SimDesktop::Application> SimDesktop::recentApplications() const
{
    std::lock_guard guard(m_mutex);
    std::vector<Application> out;
    for (const int pid : m_recent)
        for (const auto& a : m_apps)
            if (a.pid == pid) out.push_back(a);
    return out;
}
