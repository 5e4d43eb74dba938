#include "Settings/SettingsWindowController.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/ModifierKeys.h"
#include "Platform/UserDefaults.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/SettingsPages.h"
#include "Settings/SettingsSearchField.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Foreground.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Localization.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegion>
#include <QStringList>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

// How often the window's visibility is read from the window list while it is open.
constexpr double occlusionPollSeconds = 0.25;
// X11's Lock (Caps Lock) bit of a key event's state.
constexpr quint32 x11LockMask = 0x2;

std::optional<Rect> parseSavedFrame(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i])) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return Rect{v[0], v[1], v[2], v[3]};
}

// Consumes Command-F (Qt's Ctrl+F) in the settings window by focusing its search field.
class SettingsKeyMonitor : public QObject {
public:
    SettingsKeyMonitor(QWidget* window, QObject* parent) : QObject(parent), m_window(window) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_window) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != m_window) return false;
        if (FrontAppTracker::shared().recordingShortcut.read()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F || key->modifiers() != Qt::ControlModifier) return false;
        if ((key->nativeModifiers() & x11LockMask) != 0) return false;
        if (ModifierKeys::current().currentFlags() & EventFlag::capsLock) return false;
        SettingsSearchField* field = SettingsSearchField::current();
        if (!field || field->window() != m_window) return false;
        field->setFocus(Qt::ShortcutFocusReason);
        if (field->hasFocus()) Log::app().notice(QStringLiteral("设置窗口：搜索框获得焦点"));
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

}  // namespace

SettingsWindow::SettingsWindow(SettingsWindowController& controller, QWidget* content)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowMaximizeButtonHint),
      m_controller(&controller)
{
    setObjectName(SettingsWindowController::windowID);
    setWindowTitle(L("Tovrane 设置"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setMinimumSize(SettingsView::minimumContentSize);
}

SettingsView* SettingsWindow::view() const { return findChild<SettingsView*>(); }

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_controller) m_controller->windowWillClose(this);
}

void SettingsWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_controller && m_controller->m_window == this) m_controller->saveFrame();
}

void SettingsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_controller && m_controller->m_window == this) m_controller->saveFrame();
}

void SettingsWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_controller && m_controller->m_window == this)
        m_controller->windowKeyChanged(isActiveWindow());
}

const QSet<QString>& SettingsWindowController::systemPromptHosts()
{
    static const QSet<QString> hosts{
        QStringLiteral("com.apple.UserNotificationCenter"),
        QStringLiteral("com.apple.coreservices.uiagent"),
        QStringLiteral("com.apple.SecurityAgent"),
        // X11: polkit authentication agents and the keyring's prompter, by desktop-file ID.
        QStringLiteral("polkit-gnome-authentication-agent-1"),
        QStringLiteral("org.kde.polkit-kde-authentication-agent-1"),
        QStringLiteral("polkit-mate-authentication-agent-1"),
        QStringLiteral("lxpolkit"),
        QStringLiteral("lxqt-policykit-agent"),
        QStringLiteral("gcr-prompter"),
    };
    return hosts;
}

SettingsWindowController::SettingsWindowController(ConfigStore& configStore, AppState& state, ClipboardController* clipboard)
    : configStore(configStore), state(state), clipboard(clipboard), m_selection(std::make_unique<SettingsSelection>()),
      m_self(std::make_shared<SettingsWindowController*>(this))
{
    SettingsPages::install(pages);
}

SettingsWindowController::~SettingsWindowController()
{
    tearDownWindowResources();
    if (m_window) {
        SettingsWindow* window = m_window;
        m_window = nullptr;
        delete window;
    }
}

void SettingsWindowController::show(std::optional<SettingsTab> tab, Point at)
{
    state.refreshLoginItem();
    if (tab) m_selection->tab.set(*tab);
    m_selection->windowVisible.set(true);
    const auto display = WindowPlacement::pointerScreen(at);

    bool built = false;
    bool restored = false;
    if (!m_window) {
        SettingsView::Services services;
        services.configStore = &configStore;
        services.state = &state;
        services.selection = m_selection.get();
        services.tiling = NativeTilingStatus::shared().get();
        services.availableUpdate = availableUpdate;
        services.pages = pages;
        services.clipboard = clipboard;
        services.performance = performance;
        services.fileIndex = fileIndex;
        services.contentIndex = contentIndex;
        services.displays = displays;
        services.updater = updater;
        services.startPermissionGuides =
            [weak = std::weak_ptr<SettingsWindowController*>(m_self)](const std::vector<PermissionKind>& kinds) {
                const auto self = weak.lock();
                if (self && (*self)->startPermissionGuides) (*self)->startPermissionGuides(kinds);
            };
        services.relaunch = relaunch;
        services.startPermissionGuide = [weak = std::weak_ptr<SettingsWindowController*>(m_self)](SettingsPermission kind) {
            const auto self = weak.lock();
            if (self && (*self)->startPermissionGuide) (*self)->startPermissionGuide(kind);
        };
        auto* window = new SettingsWindow(*this, new SettingsView(std::move(services)));
        m_restoringFrame = true;
        if (const auto saved = UserDefaults::current().string(frameKey)) {
            if (const auto frame = parseSavedFrame(*saved)) {
                window->setGeometry(ScreenGeometry::toQt(*frame));
                restored = true;
            }
        }
        if (!restored) window->resize(SettingsView::idealContentSize);
        m_restoringFrame = false;
        installSystemPromptRestoreObservers(window);
        m_window = window;
        m_keyMonitor = new SettingsKeyMonitor(window, this);
        qApp->installEventFilter(m_keyMonitor);
        built = true;
        scheduleOcclusionCheck();
    }
    if (m_window->isMinimized()) m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    // A new window is shown before it is placed, so that the frame placed includes the decorations.
    if (built) m_window->show();
    WindowPlacement::place(m_window, display, built && !restored);
    Foreground::bring(m_window);
    if (onVisibilityChanged) onVisibilityChanged(true);
}

void SettingsWindowController::saveFrame()
{
    if (m_restoringFrame || !m_window || !m_window->isVisible() || m_window->isMinimized()) return;
    // The content's rectangle: the window manager's decorations are added again when it is shown.
    const Rect f = ScreenGeometry::fromQt(m_window->geometry());
    UserDefaults::current().setString(
        frameKey, QStringLiteral("%1 %2 %3 %4").arg(f.origin.x).arg(f.origin.y).arg(f.size.width).arg(f.size.height));
}

bool SettingsWindowController::windowOnScreen() const { return m_window && m_window->isVisible() && !m_window->isMinimized(); }

void SettingsWindowController::updateOcclusion()
{
    if (!m_window) return;
    bool visible = false;
    if (m_window->isVisible() && !m_window->isMinimized()) {
        const WindowServer& server = WindowServer::current();
        const QWindow* handle = m_window->windowHandle();
        const auto number = handle ? server.windowNumber(*handle) : std::nullopt;
        if (!number) {
            visible = true;  // a platform without a window list: visible while shown
        } else {
            QRegion covered;
            std::optional<QRegion> own;
            for (const WindowServer::WindowInfo& info : server.onScreenWindows()) {
                const QRect bounds = info.bounds.toQRectF().toAlignedRect();
                if (info.number == std::uint32_t(*number)) {
                    own = QRegion(bounds);
                    break;
                }
                if (info.alpha > 0) covered += bounds;
            }
            visible = own && !own->subtracted(covered).isEmpty();
        }
    }
    if (visible != m_selection->windowVisible.value()) {
        m_selection->windowVisible.set(visible);
        Log::app().notice(visible ? QStringLiteral("设置窗口：可以看见") : QStringLiteral("设置窗口：完全被遮住"));
    }
    scheduleOcclusionCheck();
}

void SettingsWindowController::scheduleOcclusionCheck()
{
    // Whether any part of the window can be seen, read from the window list while it is open.
    MainQueue::after(
        seconds(occlusionPollSeconds),
        [weak = std::weak_ptr<SettingsWindowController*>(m_self), window = m_window] {
            const auto self = weak.lock();
            if (self && window && (*self)->m_window == window) (*self)->updateOcclusion();
        },
        currentScheduler());
}

void SettingsWindowController::windowKeyChanged(bool key)
{
    if (key) {
        m_lastResignedKeyAt.reset();
        m_waitingForSystemPrompt = false;
    } else {
        m_lastResignedKeyAt = currentScheduler().uptime();
    }
}

void SettingsWindowController::bringBackLater()
{
    MainQueue::after(
        seconds(promptReturnSeconds),
        [weak = std::weak_ptr<SettingsWindowController*>(m_self), window = m_window] {
            const auto self = weak.lock();
            if (!self || !window || (*self)->m_window != window) return;
            if ((*self)->windowOnScreen()) Foreground::bring(window);
        },
        currentScheduler());
}

void SettingsWindowController::installSystemPromptRestoreObservers(SettingsWindow* window)
{
    Workspace& workspace = Workspace::current();
    m_front = workspace.frontmostApplication();
    const int ownPid = int(QCoreApplication::applicationPid());
    m_workspaceObservers.push_back(workspace.addActivationObserver(
        [weak = std::weak_ptr<SettingsWindowController*>(m_self),
         ownPid](Workspace::ActivationChange change, const std::optional<Workspace::RunningApplication>& app) {
            const auto self = weak.lock();
            if (!self || change != Workspace::ActivationChange::didActivate) return;
            SettingsWindowController& c = **self;
            const auto hosts = systemPromptHosts();
            // The application in front before this one has been deactivated.
            const auto previous = c.m_front;
            c.m_front = app;
            if (previous && (!app || previous->pid != app->pid) && c.m_waitingForSystemPrompt && c.windowOnScreen()
                && previous->bundleIdentifier && hosts.contains(*previous->bundleIdentifier)) {
                c.m_waitingForSystemPrompt = false;
                c.bringBackLater();
            }
            if (!app || !app->bundleIdentifier || !c.windowOnScreen()) return;
            if (hosts.contains(*app->bundleIdentifier)) {
                const bool key = c.m_window->isActiveWindow();
                const bool recent = c.m_lastResignedKeyAt
                                    && currentScheduler().uptime() - *c.m_lastResignedKeyAt < seconds(promptKeyWindowSeconds);
                if (key || recent) c.m_waitingForSystemPrompt = true;
            } else if (c.m_waitingForSystemPrompt && app->pid != ownPid) {
                c.m_waitingForSystemPrompt = false;
                c.bringBackLater();
            }
        }));
    (void)window;
}

void SettingsWindowController::tearDownWindowResources()
{
    m_workspaceObservers.clear();
    m_waitingForSystemPrompt = false;
    m_lastResignedKeyAt.reset();
    if (m_keyMonitor) {
        qApp->removeEventFilter(m_keyMonitor);
        delete m_keyMonitor.data();
    }
}

void SettingsWindowController::windowWillClose(SettingsWindow* window)
{
    if (!window || window != m_window) return;
    tearDownWindowResources();
    m_selection->windowVisible.set(false);
    m_selection->query.set(QString());
    m_window = nullptr;
    window->hide();
    window->deleteLater();
    if (onVisibilityChanged) onVisibilityChanged(false);
    Log::app().notice(QStringLiteral("设置窗口：已关闭"));
}
