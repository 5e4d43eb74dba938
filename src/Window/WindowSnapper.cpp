#include "Window/WindowSnapper.h"

#include "Base/SerialQueue.h"
#include "Platform/Displays.h"
#include "Platform/EventMonitors.h"
#include "Platform/HapticFeedback.h"
#include "Platform/Permissions.h"
#include "Platform/Pointer.h"
#include "Platform/RunningApplication.h"
#include "Platform/WindowServer.h"
#include "Window/NativeTiling.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/SystemEvents.h"
#include "Platform/Workspace.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Window/AXElement.h"
#include "Shared/Localization.h"
#include "Shared/Window/OwnWindow.h"
#include "Window/SnapAssistPanel.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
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

}  // namespace

WindowSnapper::WindowSnapper(ConfigStore& store, SnapAssist::Executor scan)
    : configStore(store), m_scan(std::move(scan)), dragGeneration(QUuid::createUuid())
{
    std::weak_ptr<int> alive = m_alive;
    const auto reset = [this, alive] {
        onSnapperMain([this, alive] {
            if (alive.lock()) resetOnSystemChange();
        });
    };
    appObservers.push_back(Displays::current().addObserver(reset));
    // Where the window system makes the program the front application when snap assist takes the
    // keyboard (X11), that activation is the assist's own: the panel closes itself once it loses
    // the keyboard to another of the program's windows.
    appObservers.push_back(Workspace::current().addActivationObserver(
        [this, alive, reset](Workspace::ActivationChange change, const std::optional<Workspace::RunningApplication>& app) {
            if (change != Workspace::ActivationChange::didActivate || !app || app->pid != snapperOwnPID()) return;
            if (alive.lock() && m_assist && m_assist->panel && m_assist->panel->isVisible()) return;
            reset();
        }));
    workspaceObservers.push_back(Workspace::current().addActiveSpaceObserver(reset));
    workspaceObservers.push_back(SystemEvents::current().addObserver([reset](SystemEvent event) {
        if (event == SystemEvent::willSleep || event == SystemEvent::screensDidSleep) reset();
    }));
}

WindowSnapper::~WindowSnapper()
{
    mouseDownMonitor.reset();
    stopDragTracking();
    appObservers.clear();
    workspaceObservers.clear();
    if (previewTask) currentScheduler().cancel(*previewTask);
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
    if (config.enabled && config.dragToSnap) {
        if (!mouseDownMonitor) {
            std::weak_ptr<int> alive = m_alive;
            mouseDownMonitor = EventMonitors::current().addGlobalMonitor(eventMaskBit(EventType::leftMouseDown),
                                                                         [this, alive](const Event& event) {
                                                                             if (alive.lock()) handleMouse(event);
                                                                         });
        }
    } else {
        mouseDownMonitor.reset();
        cancelDrag();
    }
    if (!(config.enabled && config.snapAssist)) assist().hide();
}

void WindowSnapper::cancelDrag()
{
    dragGeneration = QUuid::createUuid();
    drag.reset();
    stopDragTracking();
    if (previewTask) {
        currentScheduler().cancel(*previewTask);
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
        currentScheduler().cancel(*dragWatchdog);
        dragWatchdog.reset();
        ++m_watchdogToken;
    }
}

std::optional<WindowSnapper::Focused> WindowSnapper::focusedWindow(std::optional<int> behind)
{
    const auto front = Workspace::current().frontmostApplication();
    if (front && front->pid == snapperOwnPID() && behind && *behind != snapperOwnPID()) {
        auto window = WindowElement::focusedOf(*behind);
        if (!window) return std::nullopt;
        return Focused{std::make_unique<WindowElement>(std::move(*window)), *behind};
    }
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

void WindowSnapper::place(SnappableWindow& window, const std::optional<WindowKey>& id, WindowLayout::Position p, const Rect& area,
                          const Rect& from, const Rect& fromArea)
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
    record.updated = currentScheduler().wallNow();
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
    // Snap assist holds the front only for its own keys: a shortcut acts on the window behind it.
    const std::optional<int> behind = m_assist ? m_assist->frontBehind() : std::nullopt;
    if (m_assist && m_assist->holdsFront()) m_assist->hide();
    auto focused = focusedWindow(behind);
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
                assist().show(WindowLayout::frame(opposite, there), id ? std::optional<std::uint32_t>(id->number) : std::nullopt);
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
    Workspace::current().activate(window.pid);
}

// --- Drag snapping ---

namespace {

const QString kSnapperSubrole = QStringLiteral("AXSubrole");
const QString kSnapperPosition = QStringLiteral("AXPosition");
const QString kSnapperStandardWindow = QStringLiteral("AXStandardWindow");

constexpr std::uint64_t snapperDragEventsMask = eventMaskBit(EventType::leftMouseUp) | eventMaskBit(EventType::leftMouseDragged)
                                                | eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::flagsChanged);
constexpr std::uint16_t snapperEscapeKey = 53;

double eventSeconds(const Event& event) { return double(event.timestamp()) / 1e9; }

bool systemTilingExists() { return SystemPermissions::current().operatingSystemVersion().isAtLeast(15); }

// Another application's window with that window-server number, as accessibility knows it.
std::optional<WindowElement> numbered(std::uint32_t number)
{
    const auto info = WindowServer::current().windowInfo(number);
    if (!info || info->ownerPID == snapperOwnPID()) return std::nullopt;
    for (WindowElement& window : WindowElement::windows(info->ownerPID))
        if (window.windowID() == number) return std::move(window);
    return std::nullopt;
}

// The window manager keeps a window's frame inside the work area: a window already flush with an
// outer edge of its screen's area (struts and the frame's widths counted) stays put while the
// pointer goes on from the press into that edge's band. Such a drag is a move all the same.
bool heldAtEdge(const WindowSnapper::DragState& s, const Rect& frame, Point p)
{
    const auto i = WindowLayout::screenIndex(p, s.intent.screens);
    if (!i || ScreenGeometry::index(frame, s.screens) != std::optional<std::size_t>(std::size_t(*i))) return false;
    const ScreenGeometry::Screen& screen = s.screens[std::size_t(*i)];
    const Rect& whole = screen.frame;
    const Rect& area = screen.area;
    constexpr double band = 5, flush = 1;
    return (p.x <= whole.minX() + band && p.x < s.start.x && frame.minX() <= area.minX() + flush)
           || (p.x >= whole.maxX() - 1 - band && p.x > s.start.x && frame.maxX() >= area.maxX() - flush)
           || (p.y <= whole.minY() + band && p.y < s.start.y && frame.minY() <= area.minY() + flush)
           || (p.y >= whole.maxY() - 1 - band && p.y > s.start.y && frame.maxY() >= area.maxY() - flush);
}

}  // namespace

double WindowSnapper::uptime() { return toSeconds(currentScheduler().uptime()); }

bool WindowSnapper::edgeTilingInTheWay() const
{
    return !ignoresNativeTiling && systemTilingExists()
           && (NativeTiling::enabled(NativeTiling::edgeDragKey()) || NativeTiling::enabled(NativeTiling::topEdgeDragKey()));
}

bool WindowSnapper::optionTilingInTheWay(EventFlags flags) const
{
    return !ignoresNativeTiling && systemTilingExists() && (flags & EventFlag::option)
           && NativeTiling::enabled(NativeTiling::optionAcceleratorKey());
}

bool WindowSnapper::dragSnappingOn() const
{
    const WindowConfig config = configStore.config().window;
    return config.enabled && config.dragToSnap;
}

void WindowSnapper::hidePreview()
{
    if (preview.panelLoaded() && preview.panel().isVisible()) preview.panel().hide();
}

void WindowSnapper::handleMouse(const Event& event)
{
    switch (event.type()) {
    case EventType::leftMouseDown: mouseDown(event); break;
    case EventType::leftMouseDragged: mouseDragged(event); break;
    case EventType::leftMouseUp: mouseUp(event); break;
    case EventType::keyDown:
        if (drag && event.keyCode() == snapperEscapeKey) cancelDrag();
        break;
    case EventType::flagsChanged:
        if (drag && !ignoresNativeTiling && (event.flags() & EventFlag::option) && drag->optionAcceleratorEnabled) cancelDrag();
        break;
    default: break;
    }
}

void WindowSnapper::mouseDown(const Event& event)
{
    cancelDrag();
    if (edgeTilingInTheWay()) return;
    assist().hide();
    const Point at = event.location();
    std::optional<std::uint32_t> number;
    bool titleBarChecked = false;
    const std::int64_t named = event.integerValueField(EventField::windowUnderPointer);
    if (named >= 1) {
        number = std::uint32_t(named);
        const auto onTitleBar = mightBeTitleBarDrag(*number, at);
        if (onTitleBar == false) return;
        titleBarChecked = onTitleBar.has_value();
    }
    const auto screens = ScreenGeometry::screens();
    const bool accelerator = !ignoresNativeTiling && systemTilingExists()
                             && NativeTiling::enabled(NativeTiling::optionAcceleratorKey());
    std::vector<Rect> frames;
    for (const auto& screen : screens) frames.push_back(screen.frame);

    DragState state;
    state.start = at;
    state.windowNumber = number;
    state.titleBarChecked = titleBarChecked;
    state.screens = screens;
    state.intent = DragSnapIntent::begin(std::move(frames), at, eventSeconds(event));
    state.optionAcceleratorEnabled = accelerator;
    drag = std::move(state);
    startDragTracking();
}

std::optional<bool> WindowSnapper::mightBeTitleBarDrag(std::uint32_t windowNumber, Point point)
{
    const auto info = WindowServer::current().windowInfo(windowNumber);
    if (!info) return std::nullopt;
    if (info->ownerPID == snapperOwnPID()) return false;
    if (info->layer != 0) return false;
    return withinTitleBarReach(point, info->bounds.minY());
}

bool WindowSnapper::withinTitleBarReach(Point point, double top)
{
    if (point.y - top <= titleBarReach) return true;
    // A window manager that moves windows itself (X11) may have carried the window along with
    // later moves before the press is handled here, up by more than the press was below its top:
    // the pointer has gone with it.
    return Pointer::current().location().y - top <= titleBarReach;
}

void WindowSnapper::startDragTracking()
{
    stopDragTracking();
    std::weak_ptr<int> alive = m_alive;
    EventMonitors& monitors = EventMonitors::current();
    activeDragGlobalMonitor = monitors.addGlobalMonitor(snapperDragEventsMask, [this, alive](const Event& event) {
        if (alive.lock()) handleMouse(event);
    });
    activeDragLocalMonitor = monitors.addLocalMonitor(snapperDragEventsMask, [this, alive](const Event& event) {
        if (alive.lock()) handleMouse(event);
    });
    scheduleWatchdog();
}

void WindowSnapper::scheduleWatchdog()
{
    const std::uint64_t token = ++m_watchdogToken;
    std::weak_ptr<int> alive = m_alive;
    dragWatchdog = currentScheduler().scheduleWithLeeway(seconds(watchdogInterval), seconds(watchdogTolerance),
                                                         [this, alive, token] {
                                                             onSnapperMain([this, alive, token] {
                                                                 if (!alive.lock() || token != m_watchdogToken) return;
                                                                 dragWatchdog.reset();
                                                                 scheduleWatchdog();
                                                                 watchdogTick();
                                                             });
                                                         });
}

void WindowSnapper::watchdogTick()
{
    if (!drag) return;
    if (EventMonitors::current().leftButtonPressed()) {
        dragWatchdogReleaseTicks = 0;
        return;
    }
    if (++dragWatchdogReleaseTicks >= 2) cancelDrag();
}

void WindowSnapper::mouseDragged(const Event& event)
{
    dragWatchdogReleaseTicks = 0;
    if (!drag) return;
    DragState s = *drag;
    const Point p = event.location();
    const double t = eventSeconds(event);
    if (!ignoresNativeTiling && (event.flags() & EventFlag::option) && s.optionAcceleratorEnabled) {
        cancelDrag();
        return;
    }

    Accessibility& ax = AX::api();
    bool carried = false;
    if (!s.resolved) {
        // Nothing was found under the pointer before: looked for again at most every probe interval.
        if (s.lookedUpInVain && t - s.lastProbeTime < probeInterval) {
            drag = std::move(s);
            return;
        }
        std::optional<WindowElement> w;
        std::optional<Rect> frame;
        if (s.windowNumber && s.titleBarChecked) {
            // The press named the window and was on its title bar. By the time this event is
            // handled the window server may have carried the window on with later moves, any
            // distance from the press's point and from this event's: the window is found by its
            // number, not by what lies under either point now.
            w = numbered(*s.windowNumber);
            frame = w ? w->frame() : std::nullopt;
            if (!w || !frame) return cancelDrag();
        } else {
            // The window server may have moved the window with this very event, carrying the point
            // the press held away from where the press was (a first move down by more than the
            // press's depth below the top edge): that point is then under the pointer.
            Point held = s.start;
            w = WindowElement::under(s.start);
            frame = w ? w->frame() : std::nullopt;
            if ((!frame || !frame->contains(s.start)) && p != s.start) {
                held = p;
                w = WindowElement::under(p);
                frame = w ? w->frame() : std::nullopt;
            }
            if (!w || !frame) {
                // A window manager that moves windows itself may not have caught up with the
                // pointer yet, and the press, read a little after it happened, named no window:
                // the window comes under the pointer with a later move.
                s.lookedUpInVain = true;
                s.lastProbeTime = t;
                drag = std::move(s);
                return;
            }
            if (!withinTitleBarReach(held, frame->minY())) return cancelDrag();
            if (s.windowNumber) {
                std::uint32_t number = 0;
                if (ax.windowNumber(w->element, number) != AXError::success || number == 0 || number != *s.windowNumber)
                    return cancelDrag();
            }
        }
        if (AX::value<QString>(w->element, kSnapperSubrole) != kSnapperStandardWindow) return cancelDrag();
        bool settable = false;
        if (ax.isAttributeSettable(w->element, kSnapperPosition, settable) != AXError::success || !settable) return cancelDrag();
        if (w->isFullScreen()) return cancelDrag();
        s.resolved = true;
        s.window = std::move(*w);
        s.startFrame = frame;
        s.restoreFrame = frame;
        // The window the press named, on its title bar, no longer holds the press's point: a
        // window manager that moves windows itself has already carried it on, perhaps to the end
        // of a quick drag. That is the move the probe looks for, which it might never see again.
        carried = s.windowNumber && s.titleBarChecked && !frame->contains(s.start);
    } else if (!s.window || !s.startFrame) {
        return;
    }

    if (s.moving) {
        updateTarget(p, t, s);
        drag = std::move(s);
        return;
    }

    if (t - s.lastProbeTime < probeInterval) {
        drag = std::move(s);
        return;
    }
    s.lastProbeTime = t;
    const auto frame = s.window->frame();
    if (!frame) return cancelDrag();
    if (frame->size != s.startFrame->size) return cancelDrag();
    if (frame->origin == s.startFrame->origin && !carried && !heldAtEdge(s, *frame, p)) {
        drag = std::move(s);
        return;
    }
    s.moving = true;
    unsnapIfNeeded(*s.window, *frame, p, s);
    updateTarget(p, t, s);
    drag = std::move(s);
}

bool WindowSnapper::snappedAtStart(const WindowElement& window, const DragState& state) const
{
    const auto id = key(window, window.pid);
    if (!id) return false;
    const auto it = m_history.find(*id);
    if (it == m_history.end()) return false;
    const Record& record = it->second;
    if (!record.snappedFrame || !state.startFrame || !record.restoreFrame) return false;
    return std::abs(state.startFrame->width() - record.snappedFrame->width()) <= unsnapSizeTolerance
           && std::abs(state.startFrame->height() - record.snappedFrame->height()) <= unsnapSizeTolerance;
}

void WindowSnapper::unsnapIfNeeded(WindowElement& window, const Rect& frame, Point cursor, DragState& state)
{
    if (!snappedAtStart(window, state)) return;
    const auto it = m_history.find(*key(window, window.pid));
    const Record& record = it->second;
    const Size size = record.restoreFrame->size;
    double f = 0.5;
    if (frame.width() > 0) {
        const double r = (cursor.x - frame.minX()) / frame.width();
        f = r <= 0 ? 0 : std::min(1.0, r);
    }
    const Rect unsnapped = Rect(cursor.x - f * size.width, frame.minY(), size.width, size.height).integral();
    // A window manager that moves the window itself would give it back its snapped size at its
    // next step: it goes on moving the window with the former size instead.
    const auto number = window.windowID();
    const bool handedOn = number && EventMonitors::current().leftButtonPressed()
                          && EventMonitors::current().pointerHeldElsewhere()
                          && WindowServer::current().setFrameDuringMove(*number, unsnapped, Pointer::current().location());
    if (!handedOn) window.setFrame(unsnapped, true);
    state.handedOnMove = handedOn;
    state.restoreFrame = unsnapped;
    m_history.erase(it);
}

void WindowSnapper::updateTarget(Point cursor, double time, DragState& state)
{
    state.intent.update(cursor, time);
    if (!state.intent.target) {
        if (previewFrame) {
            previewFrame.reset();
            hidePreview();
        }
    } else {
        const auto& target = *state.intent.target;
        const Rect frame = WindowLayout::frame(target.position, state.screens[std::size_t(target.screen)].area);
        if (!previewFrame || *previewFrame != frame) {
            previewFrame = frame;
            preview.setNote(edgeNote(target, state));
            preview.show(ScreenGeometry::appKitRect(frame));
            HapticFeedback::current().perform(HapticFeedback::alignmentPattern, HapticFeedback::performNow);
        }
    }
    Scheduler& scheduler = currentScheduler();
    if (previewTask) {
        scheduler.cancel(*previewTask);
        previewTask.reset();
    }
    if (state.intent.deadline) {
        const QUuid g = dragGeneration;
        std::weak_ptr<int> alive = m_alive;
        const double delay = std::max(*state.intent.deadline - uptime(), 0.001);
        previewTask = scheduler.schedule(seconds(delay), [this, alive, g] {
            onSnapperMain([this, alive, g] {
                if (alive.lock()) deadlineRecheck(g);
            });
        });
    }
}

// A window manager that switches desktops when a dragged window rests at the screen's left or
// right edge (openbox) takes the window away from a drop there that waits too long: the preview
// of a target at those edges says so.
QString WindowSnapper::edgeNote(const WindowLayout::DragTarget& target, DragState& state)
{
    if (target.isShared || target.position == WindowLayout::Position::maximized) return {};
    if (!state.edgeAction) state.edgeAction = NativeTiling::edgeAction();
    const auto& action = *state.edgeAction;
    if (!action || action->kind != SystemTiling::EdgeAction::Kind::switchesDesktop) return {};
    return L("在边缘停久了，%@ 会把窗口带到旁边的桌面：到了边缘就松开；在设置的“分屏”页可以关掉它的这个动作",
             action->windowManager);
}

void WindowSnapper::deadlineRecheck(QUuid generation)
{
    if (dragGeneration != generation || !drag) return;
    previewTask.reset();
    if (!EventMonitors::current().leftButtonPressed() || !dragSnappingOn() || edgeTilingInTheWay()
        || optionTilingInTheWay(EventMonitors::current().modifierFlags()) || ScreenGeometry::screens() != drag->screens)
        return cancelDrag();
    DragState s = *drag;
    updateTarget(Pointer::current().location(), uptime(), s);
    drag = std::move(s);
}

void WindowSnapper::mouseUp(const Event& event)
{
    if (!drag) return;
    DragState s = std::move(*drag);
    drag.reset();
    stopDragTracking();
    if (previewTask) {
        currentScheduler().cancel(*previewTask);
        previewTask.reset();
    }
    hidePreview();
    previewFrame.reset();

    if (ScreenGeometry::screens() != s.screens) return;
    const Point p = event.location();
    const double t = eventSeconds(event);
    if (!s.moving) {
        // A quick drag (a short one to the edge a window is snapped to, say) may end before a
        // probe has seen the window move: the window manager may have moved it by now, or may
        // do so a moment later.
        if (!s.window || !s.startFrame) return;
        const auto frame = s.window->frame();
        if (!frame || frame->size != s.startFrame->size) return;
        if (frame->origin == s.startFrame->origin && !heldAtEdge(s, *frame, p)) return dropOnLateMove(std::move(s), p, t, 1);
        s.moving = true;
        unsnapIfNeeded(*s.window, *frame, p, s);
        s.intent.update(p, t);
    }
    if (edgeTilingInTheWay() || optionTilingInTheWay(event.flags())) return keepUnsnappedSize(std::move(s), 1);
    const auto before = s.intent.target;
    s.intent.update(p, t);
    const auto after = s.intent.target;
    if (!before || !after || *before != *after) return keepUnsnappedSize(std::move(s), 1);
    scheduleDrop(std::move(s), *after);
}

void WindowSnapper::scheduleDrop(DragState s, WindowLayout::DragTarget target)
{
    const QUuid generation = dragGeneration;
    const double expiresAt = uptime() + dropExpiry;
    std::weak_ptr<int> alive = m_alive;
    MainQueue::async([this, alive, s = std::move(s), target, generation, expiresAt]() mutable {
        if (alive.lock()) dropCheck(std::move(s), target, generation, expiresAt);
    });
}

bool WindowSnapper::windowManagerStillMoving(DragState& s) const
{
    if (!EventMonitors::current().pointerHeldElsewhere()) return false;
    if (!s.pointerHeldSince) s.pointerHeldSince = uptime();
    // A move the window manager was asked to begin anew as the button went up (a quick drag's
    // release crossing the request) has no release to end it: it would carry the window with the
    // pointer until the next click. Still going a moment after the release, it is cancelled.
    if (s.handedOnMove && uptime() - *s.pointerHeldSince > handedOnMoveGrace && s.window) {
        if (const auto number = s.window->windowID()) WindowServer::current().cancelMove(*number);
        s.handedOnMove = false;
    }
    return true;
}

bool WindowSnapper::windowManagerHeldTooLong(const DragState& s) const
{
    return s.pointerHeldSince && uptime() - *s.pointerHeldSince > pointerHeldLimit;
}

// A window manager that moves the window itself may give it back the size it had when its move
// began (openbox does at every step, and may still be working through the last steps after the
// release): a window unsnapped during the drag and not dropped on a target then takes its former
// size once the window manager has let go, the pointer keeping its place along the title bar.
// Looked at every 1/60 s until the size has held for 0.1 s, for at most 0.5 s; a new drag ends it.
// When it would end, a window manager that still holds the pointer has not ended its move yet: the
// looking then waits for it to let go (up to pointerHeldLimit) and starts afresh.
void WindowSnapper::keepUnsnappedSize(DragState s, int attempt, int held)
{
    if (!s.window || !s.startFrame || !s.restoreFrame || s.restoreFrame->size == s.startFrame->size) return;
    const QUuid generation = dragGeneration;
    std::weak_ptr<int> alive = m_alive;
    MainQueue::after(
        seconds(dropStep),
        [this, alive, s = std::move(s), generation, attempt, held]() mutable {
            if (!alive.lock() || dragGeneration != generation || drag) return;
            if (s.awaitingWindowManager) {
                if (windowManagerStillMoving(s)) {
                    if (!windowManagerHeldTooLong(s)) keepUnsnappedSize(std::move(s), attempt, 0);
                    return;
                }
                s.awaitingWindowManager = false;
                attempt = 1;
                held = 0;
            }
            const auto frame = s.window->frame();
            if (!frame) return;
            int nowHeld = 0;
            if (frame->size == s.restoreFrame->size) {
                nowHeld = held + 1;
            } else if (frame->size == s.startFrame->size) {
                const Point cursor = Pointer::current().location();
                const Size size = s.restoreFrame->size;
                double f = 0.5;
                if (frame->width() > 0) {
                    const double r = (cursor.x - frame->minX()) / frame->width();
                    f = r <= 0 ? 0 : std::min(1.0, r);
                }
                // Whole points, the size exactly the former one.
                s.window->setFrame(
                    Rect(std::round(cursor.x - f * size.width), std::round(frame->minY()), size.width, size.height), true);
            } else {
                return;  // resized by someone else: theirs
            }
            if (nowHeld < unsnapHoldChecks && attempt < unsnapKeepAttempts)
                return keepUnsnappedSize(std::move(s), attempt + 1, nowHeld);
            if (windowManagerStillMoving(s)) {
                s.awaitingWindowManager = true;
                keepUnsnappedSize(std::move(s), attempt, 0);
            }
        },
        currentScheduler());
}

// A window manager that moves the window itself may not have begun to move it by the time the
// release is handled (on a busy machine it works through the drag's steps afterwards): the window
// of a drag that ended before it was seen to move is looked at every 1/60 s, for at most as long as
// an unsnapped size is kept, and for as long as the window manager then still holds the pointer
// (up to pointerHeldLimit). Once it has moved it is unsnapped, and dropped on the target under the
// release point when that target arms at once (an outer edge; a shared edge needs a dwell the drag
// never made). A new drag ends it.
void WindowSnapper::dropOnLateMove(DragState s, Point release, double time, int attempt)
{
    if (!s.window || !s.startFrame) return;
    const QUuid generation = dragGeneration;
    std::weak_ptr<int> alive = m_alive;
    MainQueue::after(
        seconds(dropStep),
        [this, alive, s = std::move(s), release, time, generation, attempt]() mutable {
            if (!alive.lock() || dragGeneration != generation || drag) return;
            const auto frame = s.window->frame();
            if (!frame || frame->size != s.startFrame->size) return;
            if (frame->origin == s.startFrame->origin) {
                if (s.awaitingWindowManager) {
                    if (windowManagerStillMoving(s)) {
                        if (!windowManagerHeldTooLong(s)) dropOnLateMove(std::move(s), release, time, attempt);
                        return;
                    }
                    // Let go: its last steps may move the window now.
                    s.awaitingWindowManager = false;
                    attempt = 0;
                }
                if (attempt < unsnapKeepAttempts) return dropOnLateMove(std::move(s), release, time, attempt + 1);
                if (windowManagerStillMoving(s)) {
                    s.awaitingWindowManager = true;
                    dropOnLateMove(std::move(s), release, time, attempt);
                }
                return;
            }
            s.moving = true;
            s.awaitingWindowManager = false;
            unsnapIfNeeded(*s.window, *frame, release, s);
            s.intent.update(release, time);
            const auto target = s.intent.target;
            if (!target || target->isShared || edgeTilingInTheWay()
                || optionTilingInTheWay(EventMonitors::current().modifierFlags()))
                return keepUnsnappedSize(std::move(s), 1);
            scheduleDrop(std::move(s), *target);
        },
        currentScheduler());
}

std::optional<Rect> WindowSnapper::dropGuards(const DragState& s, QUuid generation, double expiresAt) const
{
    if (dragGeneration != generation) return std::nullopt;
    if (uptime() > expiresAt) return std::nullopt;
    if (!dragSnappingOn()) return std::nullopt;
    if (EventMonitors::current().leftButtonPressed()) return std::nullopt;
    if (edgeTilingInTheWay() || optionTilingInTheWay(EventMonitors::current().modifierFlags())) return std::nullopt;
    if (ScreenGeometry::screens() != s.screens) return std::nullopt;
    if (!s.window) return std::nullopt;
    const auto front = Workspace::current().frontmostApplication();
    if (!front || front->pid != s.window->pid) return std::nullopt;
    if (s.windowNumber) {
        std::uint32_t number = 0;
        if (AX::api().windowNumber(s.window->element, number) != AXError::success || number == 0 || number != *s.windowNumber)
            return std::nullopt;
    }
    if (s.window->isFullScreen()) return std::nullopt;
    const auto frame = s.window->frame();
    if (!frame) return std::nullopt;
    if (uptime() > expiresAt) return std::nullopt;
    return frame;
}

void WindowSnapper::dropCheck(DragState s, WindowLayout::DragTarget target, QUuid generation, double expiresAt)
{
    const auto frame = dropGuards(s, generation, expiresAt);
    if (!frame) return;
    std::weak_ptr<int> alive = m_alive;
    MainQueue::after(
        seconds(dropStep),
        [this, alive, s = std::move(s), target, generation, expiresAt, frame]() mutable {
            if (alive.lock()) finishDrop(std::move(s), target, generation, expiresAt, frame, 1);
        },
        currentScheduler());
}

void WindowSnapper::finishDrop(DragState s, WindowLayout::DragTarget target, QUuid generation, double expiresAt,
                               std::optional<Rect> previousFrame, int attempt)
{
    // A window manager that still holds the pointer has not ended its own move of the window: a
    // frame put now would be undone where that move ends. The drop waits for it to let go (up to
    // a limit), and its time and tries start again from there.
    const bool held = windowManagerStillMoving(s);
    if (held) {
        if (windowManagerHeldTooLong(s)) return;
        expiresAt = std::max(expiresAt, uptime() + dropExpiry);
        attempt = 0;
    }
    const auto frame = dropGuards(s, generation, expiresAt);
    if (!frame) return;
    if (held || !previousFrame || !same(*frame, *previousFrame, 1)) {
        if (attempt > dropAttempts - 1) return;
        std::weak_ptr<int> alive = m_alive;
        MainQueue::after(
            seconds(dropStep),
            [this, alive, s = std::move(s), target, generation, expiresAt, frame, attempt]() mutable {
                if (alive.lock()) finishDrop(std::move(s), target, generation, expiresAt, frame, attempt + 1);
            },
            currentScheduler());
        return;
    }

    WindowElement& window = *s.window;
    const Rect area = s.screens[std::size_t(target.screen)].area;
    const Rect candidate = s.restoreFrame ? *s.restoreFrame : (s.startFrame ? *s.startFrame : *frame);
    const auto candidateIndex = ScreenGeometry::index(candidate, s.screens);
    const Rect candidateArea = candidateIndex ? s.screens[*candidateIndex].area : area;
    const auto id = key(window, window.pid);
    if (id) {
        if (auto it = m_history.find(*id); it != m_history.end()) it->second.snappedFrame.reset();
    }
    place(window, id, target.position, area, candidate, candidateArea);

    using WindowLayout::Position;
    if (configStore.config().window.snapAssist
        && (target.position == Position::leftHalf || target.position == Position::rightHalf)) {
        const Position opposite = target.position == Position::leftHalf ? Position::rightHalf : Position::leftHalf;
        assist().show(WindowLayout::frame(opposite, area), id ? std::optional<std::uint32_t>(id->number) : std::nullopt);
    }
}
