#include "Platform/Sim/SimEventSystem.h"

#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimWindowServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

// Named, not anonymous: the stream's core (a member type of an exported class) holds these.
namespace SimEventStream {

// How long the stream waits in real time for a callback that never answers.
constexpr auto stuckCallbackWait = std::chrono::seconds(5);

// The keyboard as the simulated hardware knows it (the simulated world's own table).
struct ModifierKey {
    std::uint16_t keyCode;
    EventFlags flag;
    EventFlags deviceBit;
};
constexpr ModifierKey modifierKeys[] = {
    {55, EventFlag::command, EventFlag::leftCommand},
    {54, EventFlag::command, EventFlag::rightCommand},
    {56, EventFlag::shift, EventFlag::leftShift},
    {60, EventFlag::shift, EventFlag::rightShift},
    {58, EventFlag::option, EventFlag::leftOption},
    {61, EventFlag::option, EventFlag::rightOption},
    {59, EventFlag::control, EventFlag::leftControl},
    {62, EventFlag::control, EventFlag::rightControl},
    {63, EventFlag::secondaryFn, 0},
};
constexpr std::uint16_t capsLockKey = 57;

const ModifierKey* modifierKey(std::uint16_t keyCode)
{
    for (const auto& m : modifierKeys)
        if (m.keyCode == keyCode) return &m;
    return nullptr;
}

// Flags that the keyboard hardware adds to a key of its own accord.
EventFlags hardwareKeyFlags(std::uint16_t keyCode)
{
    static const std::set<std::uint16_t> arrows{123, 124, 125, 126};
    static const std::set<std::uint16_t> fnKeys{115, 119, 116, 121, 117, 114, 122, 120, 99,  118, 96,
                                                97,  98,  100, 101, 109, 103, 111, 105, 107, 113};
    static const std::set<std::uint16_t> keypad{65, 67, 69, 71, 75, 76, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    if (arrows.count(keyCode)) return EventFlag::numericPad | EventFlag::secondaryFn;
    if (fnKeys.count(keyCode)) return EventFlag::secondaryFn;
    if (keypad.count(keyCode)) return EventFlag::numericPad;
    return 0;
}

struct TapState {
    std::uint64_t id = 0;
    EventTapLocation location = EventTapLocation::session;
    EventTapOptions options = EventTapOptions::defaultTap;
    std::uint64_t mask = 0;
    EventTapCallback callback;

    mutable std::mutex mutex;
    bool enabled = true;
    bool valid = true;
    bool stuck = false;  // can no longer be switched back on
    SerialQueue* loop = nullptr;
};

bool atHIDLevel(const TapState& tap) { return tap.location == EventTapLocation::hid; }

struct Pending {
    Event event;
    bool atSession = false;  // entered at the session location: HID-level taps do not see it
    std::uint64_t afterTap = 0;  // continues after this tap (0: from the start)
    // Real input: told what became of the event in place of delivering it.
    std::function<void(std::optional<Event>)> done = {};
};

struct CallbackContext {
    const void* core;
    std::uint64_t tap;
    std::vector<Pending>* posted;
};
thread_local CallbackContext* t_callback = nullptr;

bool isMouseEvent(EventType type)
{
    switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::otherMouseDown:
    case EventType::otherMouseUp:
    case EventType::otherMouseDragged: return true;
    default: return false;
    }
}

bool isPress(EventType type)
{
    return type == EventType::leftMouseDown || type == EventType::rightMouseDown || type == EventType::otherMouseDown;
}

bool isRelease(EventType type)
{
    return type == EventType::leftMouseUp || type == EventType::rightMouseUp || type == EventType::otherMouseUp;
}

bool isDrag(EventType type)
{
    return type == EventType::leftMouseDragged || type == EventType::rightMouseDragged || type == EventType::otherMouseDragged;
}

}  // namespace SimEventStream

using namespace SimEventStream;

struct SimEventSystem::Core : std::enable_shared_from_this<Core> {
    Core(SimDesktop& d, Scheduler& s, const SimPermissions& p, SimWindowServer& w, SimPointer& ptr,
         std::optional<std::size_t> limit)
        : desktop(d), scheduler(s), permissions(p), windows(w), pointer(ptr), receivedLimit(limit)
    {
    }

    SimDesktop& desktop;
    Scheduler& scheduler;
    const SimPermissions& permissions;
    SimWindowServer& windows;
    SimPointer& pointer;
    const std::optional<std::size_t> receivedLimit;

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<TapState>> chain;  // HID-level taps first, then session taps
    std::uint64_t nextTap = 1;
    bool tapCreationFails = false;
    bool creationFails = false;
    EventFlags hidFlags = 0;
    EventFlags sessionFlags = 0;
    // When an event of a type last entered the stream, on the host clock: at the HID level, and at all.
    std::map<EventType, Duration> lastAtHID;
    std::map<EventType, Duration> lastAtAll;
    bool capsLockOn = false;
    std::set<std::uint16_t> heldModifiers;
    std::map<int, std::deque<Event>> received;
    ObserverList<int, const Event&> observers;
    ObserverList<const Event&, SimEventSystem::KeyStageAnswer&> keyStages;
    SimEventSystem::Output output;  // under `mutex`
    ObserverList<const Event&> hardwareObservers;

    // The mouse as the stream has seen it (stream thread only): where a press went, and the
    // window that a title-bar drag moves with the last location of that drag.
    std::optional<int> pressedPid;
    std::optional<std::uint32_t> draggedWindow;
    Point dragLast;
    // A drag on a window's edges: the window, which edges, its bounds and the pointer at the press.
    struct Resize {
        std::uint32_t window = 0;
        bool left = false, right = false, top = false, bottom = false;
        Rect from;
        Point start;
    };
    std::optional<Resize> resizing;
    // The mouse buttons held, as the hardware has pressed them (bit n: button n).
    std::atomic<std::uint32_t> pressedButtons{0};
    // How long a dropped window keeps moving after the release.
    std::atomic<std::int64_t> dropSettle{0};

    std::mutex busyMutex;
    std::condition_variable busyWake;
    int busy = 0;

    std::unique_ptr<SerialQueue> stream;

    void begin()
    {
        std::lock_guard guard(busyMutex);
        ++busy;
    }
    void end()
    {
        {
            std::lock_guard guard(busyMutex);
            --busy;
        }
        busyWake.notify_all();
    }

    std::uint64_t now() const { return std::uint64_t(std::max<std::int64_t>(0, scheduler.uptime().count())); }

    void enqueue(Pending p)
    {
        begin();
        stream->async([this, p = std::move(p)]() mutable {
            route(std::move(p));
            end();
        });
    }

    void enqueueDelivery(int pid, Event event)
    {
        begin();
        stream->async([this, pid, event = std::move(event)] {
            if (desktop.application(pid)) deliver(pid, event);
            end();
        });
    }

    void route(Pending p)
    {
        if (p.afterTap == 0) {
            std::lock_guard guard(mutex);
            const Duration at = scheduler.uptime();
            lastAtAll[p.event.type()] = at;
            if (!p.atSession) lastAtHID[p.event.type()] = at;
        }
        const bool seenOnly = isAlreadyDelivered(p.event);
        if (isMouseEvent(p.event.type()) && p.afterTap == 0 && !p.done) pointer.moveTo(p.event.location());
        if (p.afterTap == 0 && (isPress(p.event.type()) || isRelease(p.event.type()))) {
            const auto button = p.event.type() == EventType::leftMouseDown || p.event.type() == EventType::leftMouseUp
                                    ? 0
                                    : (p.event.type() == EventType::rightMouseDown || p.event.type() == EventType::rightMouseUp
                                           ? 1
                                           : p.event.integerValueField(EventField::mouseEventButtonNumber));
            if (button >= 0 && button < 32) {
                const std::uint32_t bit = std::uint32_t(1) << button;
                if (isPress(p.event.type()))
                    pressedButtons |= bit;
                else
                    pressedButtons &= ~bit;
            }
        }
        std::vector<std::shared_ptr<TapState>> taps;
        {
            std::lock_guard guard(mutex);
            taps = chain;
        }
        std::size_t i = 0;
        if (p.afterTap != 0) {
            auto it = std::find_if(taps.begin(), taps.end(), [&](const auto& t) { return t->id == p.afterTap; });
            if (it != taps.end()) i = std::size_t(it - taps.begin()) + 1;
        }
        Event event = std::move(p.event);
        for (; i < taps.size(); ++i) {
            const auto& tap = taps[i];
            if (p.atSession && atHIDLevel(*tap)) continue;
            SerialQueue* loop = nullptr;
            {
                std::lock_guard guard(tap->mutex);
                if (!tap->valid || !tap->enabled || !tap->loop || !(tap->mask & eventMaskBit(event.type()))) continue;
                loop = tap->loop;
            }
            auto [answer, posted, overran] = call(tap, *loop, event);
            if (!seenOnly)
                for (auto& more : posted) route(std::move(more));
            if (overran || tap->options == EventTapOptions::listenOnly || seenOnly) continue;
            if (!answer) {  // swallowed
                if (p.done) p.done(std::nullopt);
                return;
            }
            event = std::move(*answer);
        }
        if (p.done)
            p.done(std::move(event));
        else
            deliverToFront(event);
    }

    struct Outcome {
        std::optional<Event> answer;
        std::vector<Pending> posted;
        bool overran = false;
    };

    Outcome call(const std::shared_ptr<TapState>& tap, SerialQueue& loop, const Event& event)
    {
        struct Job {
            std::mutex mutex;
            std::condition_variable wake;
            bool done = false;
            std::optional<Event> answer;
            std::vector<Pending> posted;
        };
        auto job = std::make_shared<Job>();
        const Duration start = scheduler.uptime();
        loop.async([tap, job, event, core = static_cast<const void*>(this)] {
            std::vector<Pending> posted;
            CallbackContext context{core, tap->id, &posted};
            CallbackContext* previous = std::exchange(t_callback, &context);
            std::optional<Event> answer;
            try {
                Event copy = event;
                answer = tap->callback(EventTapProxy{tap->id}, copy.type(), copy);
            } catch (...) {
                answer = event;
            }
            t_callback = previous;
            {
                std::lock_guard guard(job->mutex);
                job->answer = std::move(answer);
                job->posted = std::move(posted);
                job->done = true;
            }
            job->wake.notify_all();
        });
        Outcome outcome;
        bool done;
        {
            std::unique_lock lock(job->mutex);
            done = job->wake.wait_for(lock, stuckCallbackWait, [&] { return job->done; });
            if (done) {
                outcome.answer = std::move(job->answer);
                outcome.posted = std::move(job->posted);
            }
        }
        const Duration took = scheduler.uptime() - start;
        if (!done || took > seconds(EventSystem::tapTimeoutSeconds)) {
            outcome.overran = true;
            outcome.answer.reset();
            disable(tap, EventType::tapDisabledByTimeout);
        }
        return outcome;
    }

    // Switches a tap off and tells it so on its queue.
    void disable(const std::shared_ptr<TapState>& tap, EventType notification)
    {
        SerialQueue* loop = nullptr;
        {
            std::lock_guard guard(tap->mutex);
            if (!tap->valid || !tap->enabled) return;
            tap->enabled = false;
            loop = tap->loop;
        }
        if (!loop) return;
        begin();
        loop->async([tap, notification, weak = weak_from_this()] {
            bool valid;
            {
                std::lock_guard guard(tap->mutex);
                valid = tap->valid;
            }
            if (valid) {
                try {
                    Event note(notification);
                    tap->callback(EventTapProxy{tap->id}, notification, note);
                } catch (...) {
                }
            }
            if (auto core = weak.lock()) core->end();
        });
    }

    // The end of the route: the application the event is for (see the class comment).
    void deliverToFront(const Event& event)
    {
        SimEventSystem::Output out;
        {
            std::lock_guard guard(mutex);
            out = output;
            if (out && event.type() == EventType::flagsChanged) sessionFlags = event.flags();
        }
        if (out) {
            out(event);
            return;
        }
        const EventType type = event.type();
        if (type == EventType::keyDown || type == EventType::keyUp || type == EventType::flagsChanged) {
            SimEventSystem::KeyStageAnswer answer;
            keyStages.notify(event, answer);
            if (answer.what == SimEventSystem::KeyStageAnswer::What::consume) return;
            if (answer.what == SimEventSystem::KeyStageAnswer::What::redirect) {
                if (desktop.application(answer.pid)) deliver(answer.pid, event);
                return;
            }
        }
        std::optional<int> target;
        if (isMouseEvent(type))
            target = mouseTarget(event);
        else if (type == EventType::scrollWheel)
            target = ownerAt(event.location());
        else if (type == EventType::keyDown || type == EventType::keyUp || type == EventType::flagsChanged)
            target = windows.keyPanelOwner();
        if (target && !desktop.application(*target)) target.reset();  // ended meanwhile
        if (!target) {
            const auto front = desktop.frontApplication();
            if (!front) return;
            target = front->pid;
        }
        deliver(*target, event);
    }

    std::optional<int> ownerAt(Point location) const
    {
        if (auto hit = windows.windowAt(location)) return hit->ownerPID;
        return std::nullopt;
    }

    std::optional<int> mouseTarget(const Event& event)
    {
        const EventType type = event.type();
        const Point at = event.location();
        if (isPress(type)) {
            const auto hit = windows.windowAt(at);
            pressedPid = hit ? std::optional<int>(hit->ownerPID) : std::nullopt;
            draggedWindow.reset();
            resizing.reset();
            if (!hit || type != EventType::leftMouseDown) return pressedPid;
            const auto front = desktop.frontApplication();
            if ((!front || front->pid != hit->ownerPID) && windows.activatesOnClick(hit->number)) desktop.activate(hit->ownerPID);
            const auto scripted = windows.window(hit->number);
            const Rect b = hit->bounds;
            const double e = SimEventSystem::resizeEdge;
            Resize edges{hit->number, at.x < b.minX() + e, at.x >= b.maxX() - e, at.y < b.minY() + e, at.y >= b.maxY() - e, b,
                         at};
            if (scripted && scripted->resizable && (edges.left || edges.right || edges.top || edges.bottom)) {
                resizing = edges;
            } else if (at.y < hit->bounds.minY() + SimEventSystem::titleBarHeight && scripted) {
                draggedWindow = hit->number;
                dragLast = at;
            }
            return pressedPid;
        }
        if (isDrag(type)) {
            if (draggedWindow && type == EventType::leftMouseDragged) {
                windows.moveBy(*draggedWindow, at.x - dragLast.x, at.y - dragLast.y);
                dragLast = at;
            }
            if (resizing && type == EventType::leftMouseDragged) resize(*resizing, at);
            return pressedPid ? pressedPid : ownerAt(at);
        }
        if (isRelease(type)) {
            const auto target = pressedPid ? pressedPid : ownerAt(at);
            pressedPid.reset();
            const Duration settle{dropSettle.load()};
            if (draggedWindow && type == EventType::leftMouseUp && settle > Duration::zero())
                drift(*draggedWindow, scheduler.uptime() + settle);
            draggedWindow.reset();
            resizing.reset();
            return target;
        }
        return ownerAt(at);
    }

    // Sizes the window as a drag on its edges does, within its size limits (the opposite edges stay).
    void resize(const Resize& r, Point at)
    {
        const auto w = windows.window(r.window);
        if (!w) return;
        const double dx = at.x - r.start.x, dy = at.y - r.start.y;
        double width = r.from.width() + (r.right ? dx : 0) - (r.left ? dx : 0);
        double height = r.from.height() + (r.bottom ? dy : 0) - (r.top ? dy : 0);
        const Size least = w->minSize.value_or(Size{1, 1});
        width = std::max(width, std::max(1.0, least.width));
        height = std::max(height, std::max(1.0, least.height));
        if (w->maxSize) {
            width = std::min(width, w->maxSize->width);
            height = std::min(height, w->maxSize->height);
        }
        const double x = r.left ? r.from.maxX() - width : r.from.minX();
        const double y = r.top ? r.from.maxY() - height : r.from.minY();
        windows.setBounds(r.window, Rect(x, y, width, height));
    }

    // A dropped window that glides on until `until`, one point every step.
    void drift(std::uint32_t window, Duration until)
    {
        scheduler.schedule(SimEventSystem::driftStep, [weak = weak_from_this(), window, until] {
            const auto core = weak.lock();
            if (!core || core->scheduler.uptime() > until) return;
            core->windows.moveBy(window, 1, 0);
            core->drift(window, until);
        });
    }

    void deliver(int pid, const Event& event)
    {
        {
            std::lock_guard guard(mutex);
            if (event.type() == EventType::flagsChanged) sessionFlags = event.flags();
            auto& list = received[pid];
            list.push_back(event);
            if (receivedLimit)
                while (list.size() > *receivedLimit) list.pop_front();
        }
        observers.notify(pid, event);
    }

    // The HID flags that the held modifier keys and Caps Lock make. Called under the lock.
    EventFlags heldFlags() const
    {
        EventFlags flags = capsLockOn ? EventFlag::capsLock : 0;
        for (auto held : heldModifiers) {
            const ModifierKey* m = modifierKey(held);
            flags |= m->flag | m->deviceBit;
        }
        return flags;
    }

    void postHardwareKey(EventType type, EventFlags flags, std::uint16_t keyCode, bool autorepeat)
    {
        Event event(type);
        event.setFlags(flags);
        event.setTimestamp(now());
        event.setIntegerValueField(EventField::keyboardEventKeycode, keyCode);
        event.setIntegerValueField(EventField::keyboardEventKeyboardType, ansiKeyboardType);
        event.setIntegerValueField(EventField::keyboardEventAutorepeat, autorepeat ? 1 : 0);
        hardwareObservers.notify(event);
        enqueue(Pending{event, false, 0});
    }

    // A post made inside one of this system's tap callbacks on this thread, if any.
    CallbackContext* callbackHere() const
    {
        return t_callback && t_callback->core == static_cast<const void*>(this) ? t_callback : nullptr;
    }

    std::optional<Event> makeEvent(const EventSource* source, EventType type)
    {
        EventFlags flags = 0;
        {
            std::lock_guard guard(mutex);
            if (creationFails) return std::nullopt;
            if (source && source->stateID == EventSourceStateID::hidSystemState) flags = hidFlags;
            if (source && source->stateID == EventSourceStateID::combinedSessionState) flags = sessionFlags | hidFlags;
        }
        Event event(type);
        event.setTimestamp(now());
        event.setFlags(flags);
        event.setLocation(pointer.location());
        if (source) event.setIntegerValueField(EventField::eventSourceUserData, source->userData);
        return event;
    }
};

SimEventSystem::SimEventSystem(SimDesktop& desktop, Scheduler& scheduler, const SimPermissions& permissions,
                               SimWindowServer& windows, SimPointer& pointer, std::optional<std::size_t> receivedLimit)
    : d(std::make_shared<Core>(desktop, scheduler, permissions, windows, pointer, receivedLimit))
{
    d->stream = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.Sim.EventStream"));
    m_desktopObserver = desktop.addObserver([core = d.get()](SimDesktop::Change change, const SimDesktop::Application& app) {
        if (change != SimDesktop::Change::terminated) return;
        std::lock_guard guard(core->mutex);
        core->received.erase(app.pid);
    });
}

SimEventSystem::~SimEventSystem()
{
    m_desktopObserver.cancel();
    d->stream.reset();  // finishes what was posted
}

std::optional<EventSource> SimEventSystem::createSource(EventSourceStateID state) { return EventSource{state, 0}; }

void SimEventSystem::setSourceUserData(EventSource& source, std::int64_t userData) { source.userData = userData; }

EventFlags SimEventSystem::flagsState(EventSourceStateID state) const
{
    std::lock_guard guard(d->mutex);
    switch (state) {
    case EventSourceStateID::hidSystemState: return d->hidFlags;
    case EventSourceStateID::combinedSessionState: return d->sessionFlags | d->hidFlags;
    case EventSourceStateID::privateState: break;
    }
    return 0;
}

std::optional<Event> SimEventSystem::createEvent(const EventSource* source) { return d->makeEvent(source, EventType::null); }

std::optional<Event> SimEventSystem::createKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown)
{
    auto event = d->makeEvent(source, keyDown ? EventType::keyDown : EventType::keyUp);
    if (!event) return event;
    event->setIntegerValueField(EventField::keyboardEventKeycode, keyCode);
    event->setIntegerValueField(EventField::keyboardEventKeyboardType, ansiKeyboardType);
    event->setIntegerValueField(EventField::keyboardEventAutorepeat, 0);
    return event;
}

std::optional<Event> SimEventSystem::createMouseEvent(const EventSource* source, EventType type, Point location,
                                                      std::int64_t button)
{
    auto event = d->makeEvent(source, type);
    if (!event) return event;
    event->setLocation(location);
    event->setIntegerValueField(EventField::mouseEventButtonNumber, button);
    return event;
}

std::optional<Event> SimEventSystem::createScrollWheelEvent(const EventSource* source, std::int32_t vertical,
                                                            std::int32_t horizontal)
{
    auto event = d->makeEvent(source, EventType::scrollWheel);
    if (!event) return event;
    event->setIntegerValueField(EventField::scrollWheelEventDeltaAxis1, vertical);
    event->setIntegerValueField(EventField::scrollWheelEventDeltaAxis2, horizontal);
    event->setDoubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis1, vertical);
    event->setDoubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis2, horizontal);
    event->setIntegerValueField(EventField::scrollWheelEventPointDeltaAxis1, std::int64_t(vertical) * 10);
    event->setIntegerValueField(EventField::scrollWheelEventPointDeltaAxis2, std::int64_t(horizontal) * 10);
    event->setIntegerValueField(EventField::scrollWheelEventIsContinuous, 0);
    return event;
}

void SimEventSystem::post(EventTapLocation location, const Event& event)
{
    if (location == EventTapLocation::hid) {
        d->enqueue(Pending{event, false, 0});
        return;
    }
    if (auto* context = d->callbackHere()) {
        context->posted->push_back(Pending{event, true, context->tap});
        return;
    }
    d->enqueue(Pending{event, true, 0});
}

void SimEventSystem::postToProxy(EventTapProxy proxy, const Event& event)
{
    if (auto* context = d->callbackHere(); context && context->tap == proxy.tap) {
        context->posted->push_back(Pending{event, true, proxy.tap});
        return;
    }
    d->enqueue(Pending{event, true, proxy.tap});
}

void SimEventSystem::postToPid(int pid, const Event& event) { d->enqueueDelivery(pid, event); }

namespace SimEventStream {

class SimEventTap final : public EventTap {
public:
    SimEventTap(std::shared_ptr<TapState> tap, std::weak_ptr<SimEventSystem::Core> core)
        : m_tap(std::move(tap)), m_core(std::move(core))
    {
    }
    ~SimEventTap() override { invalidate(); }

    void setEnabled(bool enabled) override
    {
        std::lock_guard guard(m_tap->mutex);
        if (m_tap->valid && !(enabled && m_tap->stuck)) m_tap->enabled = enabled;
    }
    bool isEnabled() const override
    {
        std::lock_guard guard(m_tap->mutex);
        return m_tap->valid && m_tap->enabled;
    }
    bool isValid() const override
    {
        std::lock_guard guard(m_tap->mutex);
        return m_tap->valid;
    }
    void invalidate() override;
    void addToLoop(SerialQueue& loop) override
    {
        std::lock_guard guard(m_tap->mutex);
        if (m_tap->valid) m_tap->loop = &loop;
    }
    void removeFromLoop() override
    {
        std::lock_guard guard(m_tap->mutex);
        m_tap->loop = nullptr;
    }

private:
    std::shared_ptr<TapState> m_tap;
    std::weak_ptr<SimEventSystem::Core> m_core;
};

}  // namespace SimEventStream

void SimEventTap::invalidate()
{
    {
        std::lock_guard guard(m_tap->mutex);
        if (!m_tap->valid) return;
        m_tap->valid = false;
        m_tap->enabled = false;
        m_tap->loop = nullptr;
    }
    if (auto core = m_core.lock()) {
        std::lock_guard guard(core->mutex);
        std::erase(core->chain, m_tap);
    }
}

std::unique_ptr<EventTap> SimEventSystem::createTap(EventTapLocation location, EventTapPlacement placement,
                                                    EventTapOptions options, std::uint64_t mask, EventTapCallback callback)
{
    if (!callback) return nullptr;
    auto tap = std::make_shared<TapState>();
    tap->location = location == EventTapLocation::annotatedSession ? EventTapLocation::session : location;
    tap->options = options;
    tap->mask = mask;
    tap->callback = std::move(callback);
    // Active taps need Accessibility; a listen-only tap on key events Input Monitoring will do.
    const auto granted = d->permissions.state();
    const std::uint64_t keyMask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp)
                                  | eventMaskBit(EventType::flagsChanged);
    const bool listensToKeys = options == EventTapOptions::listenOnly && (mask & keyMask);
    if (!granted.accessibility && !(listensToKeys && granted.inputMonitoring)) return nullptr;
    {
        std::lock_guard guard(d->mutex);
        if (d->tapCreationFails) return nullptr;
    }
    {
        std::lock_guard guard(d->mutex);
        tap->id = d->nextTap++;
        auto& chain = d->chain;
        const bool hid = atHIDLevel(*tap);
        // The HID-level taps come first; within a level, head insertion goes before the others.
        auto firstSession = std::find_if(chain.begin(), chain.end(), [](const auto& t) { return !atHIDLevel(*t); });
        auto at = hid ? (placement == EventTapPlacement::headInsert ? chain.begin() : firstSession)
                      : (placement == EventTapPlacement::headInsert ? firstSession : chain.end());
        chain.insert(at, tap);
    }
    return std::make_unique<SimEventTap>(tap, d);
}

void SimEventSystem::setTapCreationFails(bool fails)
{
    std::lock_guard guard(d->mutex);
    d->tapCreationFails = fails;
}

void SimEventSystem::setEventCreationFails(bool fails)
{
    std::lock_guard guard(d->mutex);
    d->creationFails = fails;
}

void SimEventSystem::press(std::uint16_t keyCode, bool autorepeat)
{
    EventType type = EventType::keyDown;
    EventFlags flags;
    {
        std::lock_guard guard(d->mutex);
        if (modifierKey(keyCode) || keyCode == capsLockKey) {
            if (keyCode == capsLockKey)
                d->capsLockOn = !d->capsLockOn;
            else
                d->heldModifiers.insert(keyCode);
            d->hidFlags = d->heldFlags();
            type = EventType::flagsChanged;
        }
        flags = d->hidFlags | (type == EventType::keyDown ? hardwareKeyFlags(keyCode) : 0);
    }
    d->postHardwareKey(type, flags, keyCode, autorepeat);
}

void SimEventSystem::release(std::uint16_t keyCode)
{
    if (keyCode == capsLockKey) return;  // Caps Lock changes state on its press only
    EventType type = EventType::keyUp;
    EventFlags flags;
    {
        std::lock_guard guard(d->mutex);
        if (modifierKey(keyCode)) {
            if (!d->heldModifiers.erase(keyCode)) return;
            d->hidFlags = d->heldFlags();
            type = EventType::flagsChanged;
        }
        flags = d->hidFlags | (type == EventType::keyUp ? hardwareKeyFlags(keyCode) : 0);
    }
    d->postHardwareKey(type, flags, keyCode, false);
}

void SimEventSystem::hardware(Event event)
{
    if (event.timestamp() == 0) event.setTimestamp(d->now());
    d->hardwareObservers.notify(event);
    d->enqueue(Pending{std::move(event), false, 0});
}

void SimEventSystem::hardware(Event event, std::function<void()> reportFirst)
{
    if (event.timestamp() == 0) event.setTimestamp(d->now());
    d->hardwareObservers.notify(event);
    d->begin();
    d->stream->async([core = d.get(), event = std::move(event), reportFirst = std::move(reportFirst)]() mutable {
        if (reportFirst) reportFirst();
        core->route(Pending{std::move(event), false, 0});
        core->end();
    });
}

void SimEventSystem::disableTapsForUserInput()
{
    std::vector<std::shared_ptr<TapState>> taps;
    {
        std::lock_guard guard(d->mutex);
        taps = d->chain;
    }
    for (const auto& tap : taps) d->disable(tap, EventType::tapDisabledByUserInput);
}

double SimEventSystem::secondsSinceLastEventType(EventSourceStateID state, EventType type) const
{
    std::lock_guard guard(d->mutex);
    const auto& last = state == EventSourceStateID::hidSystemState ? d->lastAtHID : d->lastAtAll;
    const auto it = last.find(type);
    if (it == last.end()) return 1e9;
    return std::chrono::duration<double>(d->scheduler.uptime() - it->second).count();
}

void SimEventSystem::disableTapsForTimeout()
{
    std::vector<std::shared_ptr<TapState>> taps;
    {
        std::lock_guard guard(d->mutex);
        taps = d->chain;
    }
    for (const auto& tap : taps) d->disable(tap, EventType::tapDisabledByTimeout);
}

void SimEventSystem::disableTapsBeyondRepair()
{
    std::vector<std::shared_ptr<TapState>> taps;
    {
        std::lock_guard guard(d->mutex);
        taps = d->chain;
    }
    for (const auto& tap : taps) {
        {
            std::lock_guard guard(tap->mutex);
            tap->stuck = true;
        }
        d->disable(tap, EventType::tapDisabledByUserInput);
    }
}

void SimEventSystem::invalidateTaps()
{
    std::vector<std::shared_ptr<TapState>> taps;
    {
        std::lock_guard guard(d->mutex);
        taps = std::exchange(d->chain, {});
    }
    for (const auto& tap : taps) {
        std::lock_guard guard(tap->mutex);
        tap->valid = false;
        tap->enabled = false;
        tap->loop = nullptr;
    }
}

bool SimEventSystem::settle(double realSeconds)
{
    std::unique_lock lock(d->busyMutex);
    return d->busyWake.wait_for(lock, std::chrono::duration<double>(realSeconds), [&] { return d->busy == 0; });
}

std::vector<Event> SimEventSystem::received(int pid) const
{
    std::lock_guard guard(d->mutex);
    auto it = d->received.find(pid);
    return it == d->received.end() ? std::vector<Event>{} : std::vector<Event>(it->second.begin(), it->second.end());
}

void SimEventSystem::clearReceived(int pid)
{
    std::lock_guard guard(d->mutex);
    d->received.erase(pid);
}

Subscription SimEventSystem::addKeyStage(KeyStage stage) { return d->keyStages.add(std::move(stage)); }

void SimEventSystem::setOutput(Output output)
{
    std::lock_guard guard(d->mutex);
    d->output = std::move(output);
}

std::uint32_t SimEventSystem::pressedMouseButtons() const { return d->pressedButtons.load(); }

void SimEventSystem::setDropSettle(Duration settle) { d->dropSettle = settle.count(); }

Subscription SimEventSystem::addDeliveryObserver(DeliveryObserver observer) { return d->observers.add(std::move(observer)); }

void SimEventSystem::realInput(Event event, RealInputDone done)
{
    if (event.timestamp() == 0) event.setTimestamp(d->now());
    if (!done) done = [](std::optional<Event>) {};
    d->enqueue(Pending{std::move(event), false, 0, std::move(done)});
}

Subscription SimEventSystem::addHardwareObserver(std::function<void(const Event&)> observer)
{
    return d->hardwareObservers.add(std::move(observer));
}
