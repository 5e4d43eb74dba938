#include "Platform/Sim/SimSystemSettings.h"

#include "Platform/Sim/SimWorld.h"

void SimSystemSettings::handleOpen(SimWorld& world, const QUrl& url, const Behaviour& behaviour)
{
    // Its own address as an application opens it without a pane.
    const bool asApplication = url.isLocalFile() && url.toLocalFile() == QLatin1String("/System/Applications/System Settings.app");
    if (url.scheme() != scheme() && !asApplication) return;
    std::shared_ptr<SimSystemSettings> app;
    if (const auto running = world.desktop->applicationWithBundleID(defaultBundleID()))
        app = std::dynamic_pointer_cast<SimSystemSettings>(world.application(running->pid));
    if (!app) app = world.launch<SimSystemSettings>();
    world.desktop->activate(app->pid());
    app->show(asApplication ? QUrl() : url, behaviour);
}

SimSystemSettings::SimSystemSettings(SimWorld& world, SimDesktop::Application record) : SimApplication(world, std::move(record)) {}

void SimSystemSettings::show(const QUrl& url, const Behaviour& behaviour)
{
    std::lock_guard guard(m_mutex);
    if (!url.isEmpty()) m_panes << url.path() + (url.hasQuery() ? QLatin1Char('?') + url.query() : QString());
    if (m_window || m_windowPending || !behaviour.windowDelay) return;
    m_windowPending = true;
    auto appear = [this, frame = behaviour.frame] {
        std::lock_guard inner(m_mutex);
        m_windowPending = false;
        if (!m_window) m_window = addWindow(frame, defaultName());
    };
    if (*behaviour.windowDelay <= Duration::zero()) {
        appear();
        return;
    }
    // The application may have quit by then: the world then no longer holds it.
    const int self = pid();
    SimWorld& world = m_world;
    m_world.scheduler.schedule(*behaviour.windowDelay, [&world, self, appear] {
        if (world.application(self)) appear();
    });
}

QStringList SimSystemSettings::panes() const
{
    std::lock_guard guard(m_mutex);
    return m_panes;
}

std::optional<std::uint32_t> SimSystemSettings::windowNumber() const
{
    std::lock_guard guard(m_mutex);
    if (!m_window) return std::nullopt;
    return SimApplication::windowNumber(*m_window);
}

void SimSystemSettings::closeWindow()
{
    std::lock_guard guard(m_mutex);
    if (!m_window) return;
    m_world.accessibility.removeElement(*m_window);
    m_window.reset();
}

void SimSystemSettings::quit()
{
    closeWindow();
    m_world.desktop->terminate(pid());
}
