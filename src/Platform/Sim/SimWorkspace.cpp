#include "Platform/Sim/SimWorkspace.h"

#include "Base/SerialQueue.h"
#include "Platform/Sim/SimDesktop.h"

namespace {

Workspace::RunningApplication running(const SimDesktop::Application& app)
{
    return {app.pid, app.bundleID, app.name};
}

} // namespace

SimWorkspace::SimWorkspace(std::shared_ptr<SimDesktop> desktop) : m_desktop(std::move(desktop))
{
    if (auto front = m_desktop->frontApplication()) m_front = running(*front);
    m_desktopObserver = m_desktop->addObserver([this](SimDesktop::Change change, const SimDesktop::Application& app) {
        if (change == SimDesktop::Change::activated) frontChanged(app.pid);
    });
}

SimWorkspace::~SimWorkspace() = default;

void SimWorkspace::frontChanged(int pid)
{
    const auto app = m_desktop->application(pid);
    if (!app) return;
    const std::optional<RunningApplication> next = running(*app);
    // One step on the main thread: "will" while the workspace still answers the previous front
    // application, then the change, then "did".
    auto step = [this, next] {
        m_activationObservers.notify(ActivationChange::willActivate, next);
        {
            std::lock_guard guard(m_mutex);
            m_front = next;
        }
        m_activationObservers.notify(ActivationChange::didActivate, next);
    };
    if (MainQueue::isCurrent())
        step();
    else
        MainQueue::async(m_lifetime.guard(step));
}

std::optional<Workspace::RunningApplication> SimWorkspace::frontmostApplication() const
{
    std::lock_guard guard(m_mutex);
    return m_front;
}

std::vector<Workspace::RunningApplication> SimWorkspace::runningApplications() const
{
    std::vector<RunningApplication> out;
    for (const auto& app : m_desktop->applications()) out.push_back(running(app));
    return out;
}

Subscription SimWorkspace::addActivationObserver(ActivationObserver observer)
{
    return m_activationObservers.add(std::move(observer));
}

bool SimWorkspace::activate(int pid)
{
    if (!m_desktop->application(pid)) return false;
    m_desktop->activate(pid);
    return true;
}

bool SimWorkspace::open(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid()) return false;
    std::function<void(const QUrl&)> handler;
    {
        std::lock_guard guard(m_mutex);
        m_opened.append(url);
        if (!m_openSucceeds) return false;
        handler = m_openHandler;
    }
    if (handler) handler(url);
    return true;
}

void SimWorkspace::setOpenHandler(std::function<void(const QUrl&)> handler)
{
    std::lock_guard guard(m_mutex);
    m_openHandler = std::move(handler);
}

std::optional<QString> SimWorkspace::currentInputSourceID() const
{
    std::lock_guard guard(m_mutex);
    return m_inputSource;
}

Subscription SimWorkspace::addInputSourceObserver(InputSourceObserver observer)
{
    return m_inputSourceObservers.add(std::move(observer));
}

void SimWorkspace::setOpenSucceeds(bool succeeds)
{
    std::lock_guard guard(m_mutex);
    m_openSucceeds = succeeds;
}

bool SimWorkspace::activateFileViewerSelecting(const QList<QUrl>& files)
{
    if (files.isEmpty()) return false;
    std::function<void(const QList<QUrl>&)> handler;
    {
        std::lock_guard guard(m_mutex);
        m_revealed.append(files);
        handler = m_revealHandler;
    }
    if (handler) handler(files);
    return true;
}

QList<QList<QUrl>> SimWorkspace::revealedSelections() const
{
    std::lock_guard guard(m_mutex);
    return m_revealed;
}

void SimWorkspace::setRevealHandler(std::function<void(const QList<QUrl>&)> handler)
{
    std::lock_guard guard(m_mutex);
    m_revealHandler = std::move(handler);
}

QList<QUrl> SimWorkspace::openedURLs() const
{
    std::lock_guard guard(m_mutex);
    return m_opened;
}

void SimWorkspace::setInputSourceID(std::optional<QString> id)
{
    {
        std::lock_guard guard(m_mutex);
        m_inputSource = std::move(id);
    }
    if (MainQueue::isCurrent()) {
        m_inputSourceObservers.notify();
        return;
    }
    MainQueue::async(m_lifetime.guard([this] { m_inputSourceObservers.notify(); }));
}

void SimWorkspace::installApplication(const QString& bundleIdentifier, InstalledApplication application)
{
    std::lock_guard guard(m_mutex);
    m_installed.insert(bundleIdentifier, std::move(application));
}

int SimWorkspace::locationLookups(const QString& bundleIdentifier) const
{
    std::lock_guard guard(m_mutex);
    return m_locationLookups.value(bundleIdentifier);
}

std::optional<QString> SimWorkspace::applicationLocation(const QString& bundleIdentifier) const
{
    std::lock_guard guard(m_mutex);
    ++m_locationLookups[bundleIdentifier];
    const auto it = m_installed.constFind(bundleIdentifier);
    if (it == m_installed.constEnd()) return std::nullopt;
    return it->location;
}

QString SimWorkspace::displayName(const QString& location, const QLocale& locale) const
{
    {
        std::lock_guard guard(m_mutex);
        for (const auto& app : m_installed)
            if (app.location == location) return app.displayName;
    }
    return Workspace::displayName(location, locale);
}

QIcon SimWorkspace::icon(const QString& location) const
{
    std::lock_guard guard(m_mutex);
    for (const auto& app : m_installed)
        if (app.location == location) return app.icon;
    return {};
}
