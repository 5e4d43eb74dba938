#include "Platform/Sim/SimSystemSettings.h"

#include "Platform/Displays.h"
#include "Platform/Sim/SimWorld.h"

#include <algorithm>

void SimSystemSettings::handleOpen(SimWorld& world, const QUrl& url, const Behaviour& behaviour)
{
    // Its own address as an application opens it without a pane.
    const bool asApplication = url.isLocalFile()
                               && url.toLocalFile() == QLatin1String("/System/Applications/System Settings.app");
    if (url.scheme() != scheme() && !asApplication) return;
    std::shared_ptr<SimSystemSettings> app;
    if (const auto running = world.desktop->applicationWithBundleID(defaultBundleID()))
        app = std::dynamic_pointer_cast<SimSystemSettings>(world.application(running->pid));
    if (!app) app = world.launch<SimSystemSettings>();
    world.desktop->activate(app->pid());
    app->show(asApplication ? QUrl() : url, behaviour);
}

SimSystemSettings::SimSystemSettings(SimWorld& world, SimDesktop::Application record) : SimApplication(world, std::move(record))
{
}

void SimSystemSettings::show(const QUrl& url, const Behaviour& behaviour)
{
    std::lock_guard guard(m_mutex);
    if (!url.isEmpty()) {
        m_panes << url.path() + (url.hasQuery() ? QLatin1Char('?') + url.query() : QString());
        if (const Pane pane = paneOf(url); pane != Pane::none) m_pane = pane;
    }
    if (m_window) fill(behaviour);
    if (m_window || m_windowPending || !behaviour.windowDelay) return;
    m_windowPending = true;
    auto appear = [this, behaviour] {
        std::lock_guard inner(m_mutex);
        m_windowPending = false;
        if (m_window) return;
        m_window = addWindow(behaviour.frame ? *behaviour.frame : onScreen(Rect{{330, 170}, {780, 560}}), defaultName());
        fill(behaviour);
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

SimSystemSettings::Pane SimSystemSettings::paneOf(const QUrl& url)
{
    const QString address = url.path() + QLatin1Char('?') + url.query();
    static const std::pair<const char*, Pane> known[] = {
        {"Privacy_Accessibility", Pane::accessibility},   {"Privacy_ListenEvent", Pane::inputMonitoring},
        {"Privacy_Pasteboard", Pane::pasteboard},         {"Privacy_AllFiles", Pane::fullDiskAccess},
        {"com.apple.BluetoothSettings", Pane::bluetooth},
    };
    for (const auto& [key, pane] : known)
        if (address.contains(QLatin1String(key))) return pane;
    return Pane::none;
}

QString SimSystemSettings::paneTitle(Pane pane, int systemMajorVersion, const QLocale& locale)
{
    const bool chinese = locale.language() == QLocale::Chinese;
    const bool newer = systemMajorVersion >= 27;
    auto pick = [chinese](const char* zh, const char* en) { return chinese ? QString::fromUtf8(zh) : QString::fromUtf8(en); };
    switch (pane) {
    case Pane::none: return defaultName();
    case Pane::accessibility:
        return newer ? pick("设备控制和数据访问", "Device Control & Data Access") : pick("辅助功能", "Accessibility");
    case Pane::inputMonitoring: return pick("输入监控", "Input Monitoring");
    case Pane::pasteboard: return newer ? pick("从其他App粘贴", "Paste from Other Apps") : pick("粘贴", "Paste");
    case Pane::fullDiskAccess: return pick("完全磁盘访问权限", "Full Disk Access");
    case Pane::bluetooth: return pick("蓝牙", "Bluetooth");
    }
    return defaultName();
}

SimSystemSettings::Pane SimSystemSettings::pane() const
{
    std::lock_guard guard(m_mutex);
    return m_pane;
}

bool SimSystemSettings::programListed(Pane pane, const Behaviour& behaviour) const
{
    const SimPermissions::State state = m_world.permissions.state();
    switch (pane) {
    case Pane::accessibility: return state.accessibility || state.accessibilityPrompts > 0;
    case Pane::inputMonitoring: return state.inputMonitoring || state.listenEventRequests > 0;
    // The system lists the program once it has asked the user about pasting.
    case Pane::pasteboard: return state.pasteboardAccessBehavior != SystemPermissions::pasteboardDefault;
    case Pane::fullDiskAccess: return behaviour.programInFullDiskAccess;
    case Pane::none:
    case Pane::bluetooth: return false;
    }
    return false;
}

void SimSystemSettings::fill(const Behaviour& behaviour)
{
    SimAccessibility& ax = m_world.accessibility;
    if (behaviour.untitledWindow)
        ax.removeAttribute(*m_window, QStringLiteral("AXTitle"));
    else
        ax.setAttribute(*m_window, QStringLiteral("AXTitle"),
                        paneTitle(m_pane, m_world.permissions.operatingSystemVersion().majorVersion,
                                  behaviour.locale.value_or(QLocale::system().language() == QLocale::English
                                                                ? QLocale(QLocale::English)
                                                                : QLocale(QLocale::Chinese, QLocale::China))));
    for (const AXUIElement& row : m_rows) ax.removeElement(row);
    m_rows.clear();
    if (m_pane == Pane::none || m_pane == Pane::bluetooth) return;
    QStringList names = behaviour.otherApplications;
    if (programListed(m_pane, behaviour)) names << m_world.desktop->ownApplication().name.value_or(QStringLiteral("Tovrane"));
    for (const QString& name : names) {
        const AXUIElement row = ax.addElement(*m_window, QStringLiteral("AXRow"));
        ax.addElement(row, QStringLiteral("AXStaticText"), {{QStringLiteral("AXValue"), name}});
        m_rows.push_back(row);
    }
}

Rect SimSystemSettings::onScreen(const Rect& frame) const
{
    const auto main = m_world.displays->mainDisplay();
    if (!main) return frame;
    // The visible area in window-server coordinates (top-left origin, y down).
    const Rect visible(main->visibleFrame.minX(), main->frame.maxY() - main->visibleFrame.maxY(), main->visibleFrame.width(),
                       main->visibleFrame.height());
    if (visible.contains(frame) || visible.isEmpty()) return frame;
    // A window opens within the screen, as large as it fits with a margin left around it.
    const double margin = 10;
    const Size size{std::min(frame.width(), visible.width() - 2 * margin),
                    std::min(frame.height(), visible.height() - 2 * margin)};
    const double x = std::clamp(frame.minX(), visible.minX() + margin, visible.maxX() - margin - size.width);
    const double y = std::clamp(frame.minY(), visible.minY() + margin, visible.maxY() - margin - size.height);
    return Rect({x, y}, size);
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
    m_rows.clear();
}

void SimSystemSettings::quit()
{
    closeWindow();
    m_world.desktop->terminate(pid());
}
