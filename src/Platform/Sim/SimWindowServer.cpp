#include "Platform/Sim/SimWindowServer.h"

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/WindowLevel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace {

int layerOf(const QWindow& window)
{
    if (const std::optional<int> stated = WindowLevel::of(window)) return *stated;
    const Qt::WindowFlags flags = window.flags();
    if (window.type() == Qt::Popup || window.type() == Qt::ToolTip) return 101;
    if (flags & Qt::WindowStaysOnTopHint) return 3;
    return 0;
}

// Tells the window server when one of the program's windows is shown or activated.
class SimOwnWindowWatcher final : public QObject {
public:
    SimOwnWindowWatcher(std::function<void(const QWindow&, bool)> changed, std::function<void()> keyWindowHidden)
        : m_changed(std::move(changed)), m_keyWindowHidden(std::move(keyWindowHidden))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SimOwnWindowWatcher() override
    {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // A window shown again while it still holds Qt's keyboard focus is made key as it shows:
        // asking to activate it then changes no focus, so no activation follows.
        const bool activated = type == QEvent::WindowActivate || type == QEvent::FocusIn
                               || (type == QEvent::Show && QGuiApplication::focusWindow() == watched);
        // Moves and resizes too, so that the list's bounds (which route the mouse) follow the window.
        if (watched && watched->isWindowType()
            && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowActivate || type == QEvent::FocusIn
                || type == QEvent::Move || type == QEvent::Resize))
            m_changed(*static_cast<QWindow*>(watched), activated);
        if (watched && watched->isWindowType() && type == QEvent::Hide && QGuiApplication::focusWindow() == watched)
            m_keyWindowHidden();
        return false;
    }

private:
    std::function<void(const QWindow&, bool)> m_changed;
    std::function<void()> m_keyWindowHidden;
};

}  // namespace

SimWindowServer::SimWindowServer(SimDesktop& desktop, const Displays& displays) : m_desktop(desktop), m_displays(displays)
{
    m_desktopObserver = m_desktop.addObserver([this](SimDesktop::Change change, const SimDesktop::Application& app) {
        if (change == SimDesktop::Change::activated) {
            {
                std::lock_guard guard(m_mutex);
                m_keyPanel.reset();
            }
            bringToFront(app.pid);
        }
        if (change == SimDesktop::Change::terminated) removeApplication(app.pid);
    });
}

SimWindowServer::~SimWindowServer() = default;

std::uint32_t SimWindowServer::addWindow(int pid, Rect bounds, std::optional<QString> title, int layer, double alpha)
{
    std::lock_guard guard(m_mutex);
    Window w;
    w.number = m_nextNumber++;
    w.pid = pid;
    w.layer = layer;
    w.bounds = bounds;
    w.alpha = alpha;
    w.title = std::move(title);
    m_windows[w.number] = w;
    m_order.insert(m_order.begin(), w.number);
    return w.number;
}

void SimWindowServer::removeWindow(std::uint32_t number)
{
    std::lock_guard guard(m_mutex);
    m_windows.erase(number);
    std::erase(m_order, number);
}

std::optional<SimWindowServer::Window> SimWindowServer::window(std::uint32_t number) const
{
    std::lock_guard guard(m_mutex);
    auto it = m_windows.find(number);
    if (it == m_windows.end()) return std::nullopt;
    return it->second;
}

bool SimWindowServer::setBounds(std::uint32_t number, Rect bounds)
{
    Rect from;
    {
        std::lock_guard guard(m_mutex);
        auto it = m_windows.find(number);
        if (it == m_windows.end()) return false;
        from = std::exchange(it->second.bounds, bounds);
    }
    if (from != bounds) m_moveObservers.notify(number, from, bounds);
    return true;
}

bool SimWindowServer::moveBy(std::uint32_t number, double dx, double dy)
{
    auto w = window(number);
    if (!w) return false;
    return setBounds(number, w->bounds.offsetBy(dx, dy));
}

void SimWindowServer::setSizeLimits(std::uint32_t number, std::optional<Size> minSize, std::optional<Size> maxSize,
                                    bool resizable)
{
    std::lock_guard guard(m_mutex);
    auto it = m_windows.find(number);
    if (it == m_windows.end()) return;
    it->second.minSize = minSize;
    it->second.maxSize = maxSize;
    it->second.resizable = resizable;
}

void SimWindowServer::setTitle(std::uint32_t number, std::optional<QString> title)
{
    std::lock_guard guard(m_mutex);
    if (auto it = m_windows.find(number); it != m_windows.end()) it->second.title = std::move(title);
}

void SimWindowServer::setMinimized(std::uint32_t number, bool minimized)
{
    std::lock_guard guard(m_mutex);
    if (auto it = m_windows.find(number); it != m_windows.end()) it->second.minimized = minimized;
}

void SimWindowServer::orderFront(std::uint32_t number)
{
    std::lock_guard guard(m_mutex);
    if (std::find(m_order.begin(), m_order.end(), number) == m_order.end()) return;
    std::erase(m_order, number);
    m_order.insert(m_order.begin(), number);
}

std::vector<std::uint32_t> SimWindowServer::windows(int pid) const
{
    std::lock_guard guard(m_mutex);
    std::vector<std::uint32_t> list;
    for (std::uint32_t n : m_order) {
        auto it = m_windows.find(n);
        if (it != m_windows.end() && it->second.pid == pid) list.push_back(n);
    }
    return list;
}

QWindow* SimWindowServer::ownWindow(std::uint32_t number) const
{
    std::lock_guard guard(m_mutex);
    syncOwnWindows();
    for (const auto& [key, own] : m_own)
        if (own.number == number) return own.window.data();
    return nullptr;
}

bool SimWindowServer::activatesOnClick(std::uint32_t number) const
{
    std::lock_guard guard(m_mutex);
    for (const auto& [key, own] : m_own)
        if (own.number == number) return !own.nonActivating;
    return true;
}

std::optional<int> SimWindowServer::keyPanelOwner() const
{
    std::lock_guard guard(m_mutex);
    syncOwnWindows();
    if (!m_keyPanel || std::find(m_order.begin(), m_order.end(), *m_keyPanel) == m_order.end()) return std::nullopt;
    // A panel that has since given up the keyboard (it takes no focus now) holds no claim.
    const auto panel = std::find_if(m_own.begin(), m_own.end(), [&](const auto& e) { return e.second.number == *m_keyPanel; });
    if (panel == m_own.end() || panel->second.nonActivating) return std::nullopt;
    return m_desktop.ownApplication().pid;
}

void SimWindowServer::syncOwnWindows() const
{
    if (!MainQueue::isCurrent()) return;
    if (!m_ownWindowWatcher && QCoreApplication::instance()) {
        auto* self = const_cast<SimWindowServer*>(this);
        m_ownWindowWatcher = std::make_unique<SimOwnWindowWatcher>(
            [self](const QWindow& window, bool activated) { self->ownWindowChanged(window, activated); },
            [self] { self->keyWindowHidden(); });
    }
    const Point origin = m_displays.qtOrigin();
    const auto own = m_desktop.ownApplication();
    // Forget windows that have gone.
    for (auto it = m_own.begin(); it != m_own.end();) {
        if (!it->second.window) {
            std::erase(m_order, it->second.number);
            it = m_own.erase(it);
        } else {
            ++it;
        }
    }
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        const bool shown = window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
        auto it = m_own.find(window);
        if (it == m_own.end()) {
            if (!shown) continue;
            Own entry;
            entry.window = window;
            entry.number = m_nextNumber++;
            it = m_own.emplace(window, entry).first;
        }
        Own& entry = it->second;
        const bool listed = std::find(m_order.begin(), m_order.end(), entry.number) != m_order.end();
        if (shown && !listed) m_order.insert(m_order.begin(), entry.number);
        if (!shown && listed) std::erase(m_order, entry.number);
        const QRect frame = window->frameGeometry();
        entry.info.number = entry.number;
        entry.info.ownerPID = own.pid;
        entry.info.ownerName = own.name.value_or(QString());
        entry.info.layer = layerOf(*window);
        entry.info.bounds = Rect(frame.x() - origin.x, frame.y() - origin.y, frame.width(), frame.height());
        entry.info.alpha = window->opacity();
        entry.info.title = window->title();
        entry.ignoresMouse = window->flags().testFlag(Qt::WindowTransparentForInput);
        entry.nonActivating = window->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    }
}

void SimWindowServer::ownWindowChanged(const QWindow& window, bool activated)
{
    std::lock_guard guard(m_mutex);
    syncOwnWindows();
    if (!activated) return;
    const auto it = m_own.find(&window);
    if (it == m_own.end() || std::find(m_order.begin(), m_order.end(), it->second.number) == m_order.end()) return;
    const auto front = m_desktop.frontApplication();
    // Only a panel (a tool window) takes the keyboard without its application coming forward. A
    // menu tracks the keys over the key window and leaves it key.
    if (window.type() == Qt::Popup) {
    } else if (front && front->pid != m_desktop.ownApplication().pid && window.type() == Qt::Tool) {
        m_keyPanel = it->second.number;
    } else {
        m_keyPanel.reset();
    }
    std::erase(m_order, it->second.number);
    m_order.insert(m_order.begin(), it->second.number);
}

void SimWindowServer::keyWindowHidden()
{
    // As the window server does: with the program in front, its frontmost window that takes the
    // keyboard becomes key (once the hiding is done).
    MainQueue::async([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired()) return;
        QWindow* next = nullptr;
        {
            std::lock_guard guard(m_mutex);
            syncOwnWindows();
            const auto front = m_desktop.frontApplication();
            if (!front || front->pid != m_desktop.ownApplication().pid) return;
            if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus->isVisible()) return;
            for (std::uint32_t n : m_order) {
                for (const auto& [key, own] : m_own)
                    if (own.number == n && own.window && !own.nonActivating && !own.ignoresMouse && own.window->isVisible()
                        && own.window->type() != Qt::ToolTip && own.window->type() != Qt::Popup)
                        next = own.window.data();
                if (next) break;
            }
        }
        if (next) next->requestActivate();
    });
}

WindowServer::WindowInfo SimWindowServer::info(const Window& w) const
{
    WindowInfo info;
    info.number = w.number;
    info.ownerPID = w.pid;
    if (auto app = m_desktop.application(w.pid)) info.ownerName = app->name.value_or(QString());
    info.layer = w.layer;
    info.bounds = w.bounds;
    info.alpha = w.alpha;
    info.title = w.title;
    return info;
}

std::vector<WindowServer::WindowInfo> SimWindowServer::onScreenWindows() const
{
    std::lock_guard guard(m_mutex);
    syncOwnWindows();
    std::vector<WindowInfo> list;
    for (std::uint32_t n : m_order) {
        if (auto it = m_windows.find(n); it != m_windows.end()) {
            if (!it->second.minimized && !m_shownDesktopHides.count(n)) list.push_back(info(it->second));
            continue;
        }
        for (const auto& [key, own] : m_own)
            if (own.number == n) list.push_back(own.info);
    }
    std::stable_sort(list.begin(), list.end(), [](const WindowInfo& a, const WindowInfo& b) { return a.layer > b.layer; });
    return list;
}

std::optional<WindowServer::WindowInfo> SimWindowServer::windowAt(Point point) const
{
    std::lock_guard guard(m_mutex);
    const auto ignoresMouse = [this](std::uint32_t number) {
        return std::any_of(m_own.begin(), m_own.end(),
                           [number](const auto& entry) { return entry.second.number == number && entry.second.ignoresMouse; });
    };
    // A window that ignores the mouse is never hit: clicks reach the window below it.
    for (const WindowInfo& w : onScreenWindows())
        if (w.bounds.contains(point) && !ignoresMouse(w.number)) return w;
    return std::nullopt;
}

std::optional<std::int64_t> SimWindowServer::windowNumber(const QWindow& window) const
{
    std::lock_guard guard(m_mutex);
    syncOwnWindows();
    auto it = m_own.find(&window);
    if (it == m_own.end()) return std::nullopt;
    return it->second.number;
}

std::vector<std::uint32_t> SimWindowServer::ownWindowNumbers() const
{
    std::vector<std::uint32_t> list;
    const int pid = m_desktop.ownApplication().pid;
    for (const WindowInfo& w : onScreenWindows())
        if (w.ownerPID == pid) list.push_back(w.number);
    return list;
}

void SimWindowServer::bringToFront(int pid)
{
    std::lock_guard guard(m_mutex);
    syncOwnWindows();
    m_shownDesktopHides.clear();
    m_desktopShown = false;
    const int own = m_desktop.ownApplication().pid;
    std::vector<std::uint32_t> front, rest;
    for (std::uint32_t n : m_order) {
        auto it = m_windows.find(n);
        const int owner = it != m_windows.end() ? it->second.pid : own;
        (owner == pid ? front : rest).push_back(n);
    }
    front.insert(front.end(), rest.begin(), rest.end());
    m_order = std::move(front);
}

void SimWindowServer::removeApplication(int pid)
{
    std::lock_guard guard(m_mutex);
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it->second.pid == pid) {
            std::erase(m_order, it->first);
            it = m_windows.erase(it);
        } else {
            ++it;
        }
    }
}

void SimWindowServer::toggleShowDesktop()
{
    std::lock_guard guard(m_mutex);
    m_shownDesktopHides.clear();
    m_desktopShown = !m_desktopShown;
    if (!m_desktopShown) return;
    for (const auto& [number, w] : m_windows)
        if (w.layer == 0) m_shownDesktopHides.insert(number);
}

bool SimWindowServer::desktopShown() const
{
    std::lock_guard guard(m_mutex);
    return m_desktopShown;
}

double SimWindowServer::cursorScale() const
{
    std::lock_guard guard(m_mutex);
    if (!m_cursorScale) m_cursorScale = m_initialCursorScale ? m_initialCursorScale() : 1.0;
    return *m_cursorScale;
}

void SimWindowServer::setInitialCursorScale(std::function<double()> initial)
{
    std::lock_guard guard(m_mutex);
    m_initialCursorScale = std::move(initial);
}

std::int32_t SimWindowServer::getCursorScale(std::int32_t connection, float* scale) const
{
    if (connection != mainConnection || !scale) return illegalArgument;
    const double live = cursorScale();
    std::lock_guard guard(m_mutex);
    if (m_getCursorFailure != 0) return m_getCursorFailure;
    *scale = float(live);
    return 0;
}

std::int32_t SimWindowServer::setCursorScale(std::int32_t connection, float scale)
{
    if (connection != mainConnection) return illegalArgument;
    std::lock_guard guard(m_mutex);
    if (m_setCursorFailure != 0) return m_setCursorFailure;
    ++m_cursorScaleSets;
    m_cursorScale = double(scale);
    return 0;
}

void SimWindowServer::setCursorScaleFailures(std::int32_t getCode, std::int32_t setCode)
{
    std::lock_guard guard(m_mutex);
    m_getCursorFailure = getCode;
    m_setCursorFailure = setCode;
}

int SimWindowServer::cursorScaleSets() const
{
    std::lock_guard guard(m_mutex);
    return m_cursorScaleSets;
}
