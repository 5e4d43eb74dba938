#include "Window/WindowSnapper.h"

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/Host.h"
#include "Platform/SystemEvents.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Window/AXElement.h"
#include "Shared/Window/OwnWindow.h"
#include "Shared/Window/ScreenGeometry.h"
#include "Shared/Window/WindowElement.h"
#include "Window/SnapAssistPanel.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

#include <unistd.h>

namespace {

int snapperOwnPID() { return int(::getpid()); }

// Runs `work` on the main thread: at once when called there.
void onSnapperMain(std::function<void()> work)
{
    if (MainQueue::isCurrent())
        work();
    else
        MainQueue::async(std::move(work));
}

} // namespace

WindowSnapper::WindowSnapper(ConfigStore& store, SnapAssist::Executor scan)
    : configStore(store), m_scan(std::move(scan)), dragGeneration(QUuid::createUuid())
{
    Host& host = Host::current();
    std::weak_ptr<int> alive = m_alive;
    const auto reset = [this, alive] {
        onSnapperMain([this, alive] {
            if (alive.lock()) resetOnSystemChange();
        });
    };
    appObservers.push_back(host.displays().addObserver(reset));
    // Where the window system makes the program the front application when snap assist takes the
    // keyboard (X11), that activation is the assist's own: the panel closes itself once it loses
    // the keyboard to another of the program's windows.
    appObservers.push_back(host.workspace().addActivationObserver(
        [this, alive, reset](Workspace::ActivationChange change, const std::optional<Workspace::RunningApplication>& app) {
            if (change != Workspace::ActivationChange::didActivate || !app || app->pid != snapperOwnPID()) return;
            if (alive.lock() && m_assist && m_assist->panel && m_assist->panel->isVisible()) return;
            reset();
        }));
    workspaceObservers.push_back(host.workspace().addActiveSpaceObserver(reset));
    workspaceObservers.push_back(host.systemEvents().addObserver([reset](SystemEvent event) {
        if (event == SystemEvent::willSleep || event == SystemEvent::screensDidSleep) reset();
    }));
}

WindowSnapper::~WindowSnapper()
{
    mouseDownMonitor.reset();
    stopDragTracking();
    appObservers.clear();
    workspaceObservers.clear();
    if (previewTask) Host::current().scheduler().cancel(*previewTask);
}

void WindowSnapper::resetOnSystemChange()
{
    cancelDrag();
    assist().hide();
}

SnapAssist& WindowSnapper::assist()
{
    if (!m_assist) {
        std::weak_ptr<int> alive = m_alive;
        m_assist = std::make_unique<SnapAssist>(
            [this, alive](const WindowElement& window, const Rect& rect) {
                if (alive.lock()) fill(window, rect);
            },
            m_scan);
    }
    return *m_assist;
}

void WindowSnapper::applyConfig()
{
    const WindowConfig config = configStore.config().window;
    // The mouse-down monitor of drag snapping is installed here once dragging exists; until then a
    // configuration change only ends what a drag left behind.
    mouseDownMonitor.reset();
    cancelDrag();
    if (!(config.enabled && config.snapAssist)) assist().hide();
}

void WindowSnapper::cancelDrag()
{
    dragGeneration = QUuid::createUuid();
    drag.reset();
    stopDragTracking();
    if (previewTask) {
        Host::current().scheduler().cancel(*previewTask);
        previewTask.reset();
    }
    if (preview.panelLoaded() && preview.panel().isVisible()) preview.panel().hide();
    previewFrame.reset();
}

void WindowSnapper::stopDragTracking()
{
    dragWatchdogReleaseTicks = 0;
    activeDragGlobalMonitor.reset();
    activeDragLocalMonitor.reset();
    if (dragWatchdog) {
        Host::current().scheduler().cancel(*dragWatchdog);
        dragWatchdog.reset();
    }
}

std::optional<WindowSnapper::Focused> WindowSnapper::focusedWindow()
{
    const auto front = Host::current().workspace().frontmostApplication();
    if (front && front->pid == snapperOwnPID()) {
        QWidget* window = QApplication::activeWindow();
        if (!window) return std::nullopt;
        const Qt::WindowType type = window->windowType();
        const bool panel = type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen;
        if (panel || !window->isVisible()) return std::nullopt;
        return Focused{std::make_unique<OwnWindow>(window), snapperOwnPID()};
    }
    auto focused = WindowElement::focused();
    if (!focused) return std::nullopt;
    const int pid = focused->pid;
    return Focused{std::make_unique<WindowElement>(std::move(*focused)), pid};
}

bool WindowSnapper::same(const Rect& a, const Rect& b, double tolerance)
{
    return std::abs(a.minX() - b.minX()) <= tolerance && std::abs(a.minY() - b.minY()) <= tolerance
           && std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

std::optional<WindowSnapper::WindowKey> WindowSnapper::key(const SnappableWindow& window, int pid)
{
    const auto number = window.windowID();
    if (!number) return std::nullopt;
    return WindowKey{pid, *number};
}

std::optional<WindowLayout::Position> WindowSnapper::position(const std::optional<WindowKey>& id, const Rect& frame,
                                                              const Rect& area) const
{
    if (id) {
        const auto record = m_history.find(*id);
        if (record != m_history.end() && record->second.snappedFrame && record->second.position
            && same(frame, *record->second.snappedFrame, recordTolerance))
            return record->second.position;
    }
    return WindowLayout::position(frame, area, recogniseTolerance);
}

void WindowSnapper::remember(const WindowKey& id, Record record)
{
    m_history[id] = std::move(record);
    if (m_history.size() <= historyLimit) return;
    auto oldest = m_history.begin();
    for (auto it = m_history.begin(); it != m_history.end(); ++it)
        if (it->second.updated < oldest->second.updated) oldest = it;
    m_history.erase(oldest);
}

void WindowSnapper::place(SnappableWindow& window, const std::optional<WindowKey>& id, WindowLayout::Position p,
                          const Rect& area, const Rect& from, const Rect& fromArea)
{
    Record record;
    if (id) {
        if (auto it = m_history.find(*id); it != m_history.end()) record = it->second;
    }
    if (!position(id, from, fromArea)) record.restoreFrame = from;

    const Rect target = WindowLayout::frame(p, area);
    std::optional<Rect> result;
    if (window.isResizable()) {
        result = window.setFrame(target, true);
    } else {
        const Point centre = target.center();
        const Rect centred = Rect(centre.x - from.width() / 2, centre.y - from.height() / 2, from.width(), from.height())
                                 .integral();
        result = window.setFrame(WindowLayout::clamped(centred, area), false);
    }

    Rect snapped = target;
    if (result) {
        if (area.insetBy(-1, -1).contains(*result)) {
            snapped = *result;
        } else {
            const auto pulled = window.setFrame(WindowLayout::clamped(*result, area), false);
            snapped = pulled ? *pulled : target;
        }
    }
    if (!id) return;
    record.snappedFrame = snapped;
    record.position = p;
    record.updated = Host::current().scheduler().wallNow();
    remember(*id, record);
}

void WindowSnapper::restore(SnappableWindow& window, const std::optional<WindowKey>& id, const Rect& area)
{
    std::optional<Rect> remembered;
    if (id) {
        if (auto it = m_history.find(*id); it != m_history.end()) remembered = it->second.restoreFrame;
    }
    window.setFrame(WindowLayout::restoredFrame(remembered, area));
    if (id) m_history.erase(*id);
}

void WindowSnapper::handle(const WindowShortcut& shortcut)
{
    cancelDrag();
    if (!configStore.config().window.enabled) return;
    auto focused = focusedWindow();
    if (!focused) return;
    SnappableWindow& window = *focused->window;
    if (window.isFullScreen()) return;
    const auto frame = window.frame();
    if (!frame) return;

    const auto screens = ScreenGeometry::screens();
    const auto index = ScreenGeometry::index(*frame, screens);
    if (!index) return;
    const int i = int(*index);
    const auto id = key(window, focused->pid);
    const Rect& here = screens[std::size_t(i)].area;
    const auto current = position(id, *frame, here);

    assist().hide();

    switch (shortcut.kind()) {
    case WindowShortcut::Case::snap: {
        const auto command = WindowLayout::command(shortcut.key(), current, i, int(screens.size()));
        switch (command.kind) {
        case WindowLayout::Command::Case::restore: restore(window, id, here); break;
        case WindowLayout::Command::Case::minimize: window.minimize(); break;
        case WindowLayout::Command::Case::none: break;
        case WindowLayout::Command::Case::snap: {
            const Rect& there = screens[std::size_t(command.screen)].area;
            place(window, id, command.position, there, *frame, here);
            using WindowLayout::Position;
            if (configStore.config().window.snapAssist
                && (command.position == Position::leftHalf || command.position == Position::rightHalf)) {
                const Position opposite = command.position == Position::leftHalf ? Position::rightHalf : Position::leftHalf;
                assist().show(WindowLayout::frame(opposite, there),
                              id ? std::optional<std::uint32_t>(id->number) : std::nullopt);
            }
            break;
        }
        }
        break;
    }
    case WindowShortcut::Case::moveToDisplay: {
        const int n = int(screens.size());
        if (n < 2) break;
        const int j = shortcut.left() ? (i - 1 + n) % n : (i + 1) % n;
        const Rect& there = screens[std::size_t(j)].area;
        if (!current)
            window.setFrame(WindowLayout::moved(*frame, here, there), window.isResizable());
        else
            place(window, id, *current, there, *frame, here);
        break;
    }
    case WindowShortcut::Case::stretchVertically:
        if (window.isResizable()) window.setFrame(Rect(frame->minX(), here.minY(), frame->width(), here.height()));
        break;
    }
}

void WindowSnapper::fill(const WindowElement& chosen, const Rect& rect)
{
    const auto screens = ScreenGeometry::screens();
    WindowElement window = chosen;
    const auto frame = window.frame();
    if (!frame) return;
    const Point centre = rect.center();
    const ScreenGeometry::Screen* screen = nullptr;
    for (const auto& s : screens)
        if (s.area.contains(centre)) {
            screen = &s;
            break;
        }
    if (!screen) return;
    const auto p = WindowLayout::position(rect, screen->area, 1);
    if (!p) return;
    const auto frameIndex = ScreenGeometry::index(*frame, screens);
    const Rect fromArea = frameIndex ? screens[*frameIndex].area : screen->area;
    const auto id = key(window, window.pid);
    place(window, id, *p, screen->area, *frame, fromArea);

    Accessibility& ax = AX::api();
    ax.performAction(window.element, QStringLiteral("AXRaise"));
    ax.setAttributeValue(window.element, QStringLiteral("AXMain"), true);
    Host::current().workspace().activate(window.pid);
}
