#include "EventTap/EventTapService.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Keyboard/KeyboardEngine.h"
#include "Mouse/MouseEngine.h"
#include "Platform/EventSystem.h"
#include "Platform/RawInput.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/Config/WinModifiers.h"
#include "Shared/Synthetic.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <future>

namespace EventTapServiceDetail {

constexpr auto waitForTapQueue = std::chrono::seconds(1);

// The event types the tap asks for, in this order.
constexpr EventType tappedTypes[] = {EventType::keyDown,     EventType::keyUp,          EventType::flagsChanged,
                                     EventType::scrollWheel, EventType::otherMouseDown, EventType::otherMouseUp};

std::uint64_t tapMask()
{
    std::uint64_t mask = 0;
    for (const EventType type : tappedTypes) mask |= eventMaskBit(type);
    return mask;
}

}  // namespace EventTapServiceDetail

using namespace EventTapServiceDetail;

// Everything the tap queue touches. Blocks on the tap queue hold it weakly, except the teardown,
// which holds it (and the queue) until it has run.
struct EventTapService::Core : std::enable_shared_from_this<Core> {
    // The tap and its registration on the tap queue. Tap queue only.
    struct TapHandles {
        std::unique_ptr<EventTap> tap;
        SerialQueue* tapSource = nullptr;

        void invalidateTap()
        {
            if (tapSource) {
                tap->removeFromLoop();
                tapSource = nullptr;
            }
            if (tap) {
                tap->setEnabled(false);
                tap->invalidate();
                tap.reset();
            }
        }
    };

    Core(std::unique_ptr<KeyboardEngine> k, std::unique_ptr<MouseEngine> m, Locked<bool> running)
        : keyboard(std::move(k)), mouse(std::move(m)), runningState(std::move(running))
    {
    }

    std::unique_ptr<KeyboardEngine> keyboard;
    std::unique_ptr<MouseEngine> mouse;
    TapHandles handles;
    Locked<bool> runningState;
    Locked<std::function<void(bool)>> onStateChanged;
    EventSystem& events = EventSystem::current();

    bool tapCheck(SerialQueue& queue)
    {
        if (handles.tap && handles.tap->isValid()) {
            if (!handles.tap->isEnabled()) handles.tap->setEnabled(true);
            if (handles.tap->isEnabled()) return true;
        }
        if (handles.tap) handles.invalidateTap();
        return createTap(queue);
    }

    bool createTap(SerialQueue& queue)
    {
        auto tap = events.createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                    tapMask(), callback(weak_from_this(), &queue));
        if (!tap) {
            Log::app().error(QStringLiteral("无法建立事件拦截，可能还没有辅助功能权限"));
            return false;
        }
        handles.tap = std::move(tap);
        handles.tap->addToLoop(queue);
        handles.tapSource = &queue;
        handles.tap->setEnabled(true);
        Log::app().notice(QStringLiteral("事件拦截已启动"));
        return true;
    }

    void startMonitors(SerialQueue& queue)
    {
        mouse->devices->start(queue);
        keyboard->devices->start(queue);
    }

    // What the event system calls for each event. The disabled notifications are answered on the
    // tap queue (`queue`), and ignored without one.
    static EventTapCallback callback(std::weak_ptr<Core> weak, SerialQueue* queue)
    {
        return [weak = std::move(weak), queue](EventTapProxy proxy, EventType type, Event& event) -> std::optional<Event> {
            const auto core = weak.lock();
            if (!core) return event;
            return core->handle(proxy, type, event, queue);
        };
    }

    std::optional<Event> handle(EventTapProxy proxy, EventType type, Event& event, SerialQueue* queue)
    {
        if (type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput) {
            if (queue) recover(proxy, *queue);
            return event;
        }
        if (event.integerValueField(EventField::eventSourceUserData) == Synthetic::marker) return event;
        switch (type) {
        case EventType::keyDown:
        case EventType::keyUp:
        case EventType::flagsChanged: return keyboard->handle(type, event, proxy);
        case EventType::scrollWheel:
        case EventType::otherMouseDown: keyboard->doubleControl.state = {}; return mouse->handle(type, event, proxy);
        case EventType::otherMouseUp: return mouse->handle(type, event, proxy);
        default: return event;
        }
    }

    void recover(EventTapProxy proxy, SerialQueue& queue)
    {
        keyboard->reset(proxy);
        mouse->swallowedButtons.clear();
        mouse->rewrittenButtons.clear();
        const QString repaired = QStringLiteral("事件拦截被系统暂停，已重新启用");
        if (handles.tap && handles.tap->isValid()) {
            if (!handles.tap->isEnabled()) handles.tap->setEnabled(true);
            if (handles.tap->isEnabled()) {
                updateRunning(true);
                Log::app().notice(repaired);
                return;
            }
        }
        if (handles.tap) handles.invalidateTap();
        const bool created = createTap(queue);
        updateRunning(created);
        if (created)
            Log::app().notice(repaired);
        else
            Log::app().error(QStringLiteral("事件拦截被系统暂停，且重新启用或重建失败"));
    }

    // Publishes only a change; onStateChanged runs on the main queue, and not once the service has gone.
    void updateRunning(bool running)
    {
        const bool changed = runningState.withLock([&](bool& stored) {
            if (stored == running) return false;
            stored = running;
            return true;
        });
        if (!changed) return;
        MainQueue::async([weak = weak_from_this(), running] {
            const auto core = weak.lock();
            if (!core || !core->alive.read()) return;
            if (const auto callback = core->onStateChanged.read()) callback(running);
        });
    }

    // Cleared when the service goes (the core may outlive it in a late teardown).
    Locked<bool> alive{true};
};

EventTapService::EventTapService(std::unique_ptr<KeyboardEngine> keyboard, std::unique_ptr<MouseEngine> mouse)
    : d(std::make_shared<Core>(std::move(keyboard), std::move(mouse), runningState))
{
}

EventTapService::~EventTapService()
{
    stop();
    // Past stop()'s bound the tap queue is still in an event's callback: the engines are let go
    // here once it has ended, so that nothing runs them (nor reaches what they were given) after
    // the service has gone.
    if (m_teardown.valid()) {
        Log::app().notice(QStringLiteral("事件拦截线程还在处理一个事件：等它处理完再结束"));
        m_teardown.wait();
    }
    d->alive.write(false);
}

EventTapCallback EventTapService::tapCallback() const { return Core::callback(d, nullptr); }

KeyboardEngine& EventTapService::keyboard() const { return *d->keyboard; }
MouseEngine& EventTapService::mouse() const { return *d->mouse; }

bool EventTapService::start()
{
    // A teardown that outlasted stop() ends first: the tap and the monitors are one queue's at a time.
    if (m_teardown.valid()) {
        m_teardown.wait();
        m_teardown = {};
    }
    d->onStateChanged.write(onStateChanged);
    if (!m_claim && m_claimConfig) claimCommands(*m_claimConfig);
    if (!m_queue) m_queue = std::make_shared<SerialQueue>(QStringLiteral("Tovrane.EventTap"));

    auto result = std::make_shared<std::promise<bool>>();
    auto answer = result->get_future();
    SerialQueue* queue = m_queue.get();
    m_queue->async([weak = std::weak_ptr<Core>(d), queue, result] {
        bool active = false;
        if (const auto core = weak.lock()) {
            active = core->tapCheck(*queue);
            core->startMonitors(*queue);
        }
        result->set_value(active);
    });
    if (answer.wait_for(waitForTapQueue) != std::future_status::ready) {
        Log::app().error(QStringLiteral("启动事件拦截超时，拦截线程可能暂时繁忙"));
        return runningState.read();
    }
    const bool active = answer.get();
    d->updateRunning(active);
    return active;
}

void EventTapService::verifyActive()
{
    if (!m_queue) return;
    d->onStateChanged.write(onStateChanged);
    SerialQueue* queue = m_queue.get();
    m_queue->async([weak = std::weak_ptr<Core>(d), queue] {
        const auto core = weak.lock();
        if (!core) return;
        const bool active = core->tapCheck(*queue);
        core->startMonitors(*queue);
        core->updateRunning(active);
    });
}

EventTapService::Claims EventTapService::commandClaims(const AppConfig& config, KeyboardLayoutKind layout)
{
    Claims claims;
    const auto add = [&](std::uint16_t keyCode, EventFlags flags) {
        const RawInput::KeyCombination combination{keyCode, flags & EventFlag::modifierKeys};
        if (std::find(claims.keys.begin(), claims.keys.end(), combination) == claims.keys.end())
            claims.keys.push_back(combination);
    };
    const auto addShortcut = [&](const WinShortcut& shortcut) {
        add(shortcut.keyCode, SideButtons::flags(shortcut.modifiers, layout));
    };
    constexpr std::uint16_t v = 9, left = 123, right = 124, down = 125, up = 126;
    if (config.clipboard.enabled) {
        if (!config.clipboard.openShortcut)
            add(v, SideButtons::flags(WinModifiers::win, layout));
        else if (config.clipboard.openShortcut->canBeGlobalHotkey(layout))
            addShortcut(*config.clipboard.openShortcut);
    }
    if (config.clipboard.pastePlainShortcut && config.clipboard.pastePlainShortcut->canBeGlobalHotkey(layout))
        addShortcut(*config.clipboard.pastePlainShortcut);
    for (const auto& capture : {config.keyboard.captureShortcut, config.keyboard.captureTextShortcut})
        if (capture && capture->canStartCapture(layout)) addShortcut(*capture);
    if (config.window.enabled) {
        const EventFlags win = SideButtons::flags(WinModifiers::win, layout);
        const EventFlags winShift = SideButtons::flags(WinModifiers::win | WinModifiers::shift, layout);
        for (const std::uint16_t key : {left, right, up, down}) add(key, win);
        for (const std::uint16_t key : {left, right, up}) add(key, winShift);
    }
    if (config.mouse.enabled) {
        const auto acts = [](const SideButtonSetting& setting) {
            return setting.action != SideButtonAction::none
                   && !(setting.action == SideButtonAction::shortcut && !setting.shortcut);
        };
        if (acts(config.mouse.backButton)) claims.buttons.push_back(3);
        if (acts(config.mouse.forwardButton)) claims.buttons.push_back(4);
    }
    return claims;
}

void EventTapService::claimCommands(const AppConfig& config)
{
    const KeyboardLayoutKind layout = config.keyboard.layoutFor(d->keyboard->devices->activeDevice());
    Claims wanted = commandClaims(config, layout);
    m_claimConfig = std::make_shared<const AppConfig>(config);
    if (m_claim && wanted == m_claimed) return;
    // The new claim first, so that a combination in both is never let go in between.
    auto claim = RawInput::current().claim(wanted.keys, wanted.buttons);
    m_claim = std::move(claim);
    m_claimed = std::move(wanted);
}

EventTapService::Claims EventTapService::heldClaims() const
{
    if (!m_claim) return {};
    return {m_claim->heldKeys(), m_claim->heldButtons()};
}

void EventTapService::stop()
{
    m_claim.reset();
    m_claimed = {};
    if (!m_queue) return;
    std::shared_ptr<SerialQueue> queue = std::move(m_queue);
    d->updateRunning(false);

    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    // The teardown keeps the core and the queue alive until it has run; when it holds the last
    // reference to the queue, the queue ends its own thread after this block. It lets go of the core
    // before it reports, so that a service that waited for it is the core's last owner and frees the
    // engines on the calling thread; after a timed-out wait the engines go here, once nothing runs.
    queue->async([core = d, queue, finished]() mutable {
        core->handles.invalidateTap();
        core->mouse->devices->stop(*queue);
        core->keyboard->devices->stop(*queue);
        core.reset();
        finished->set_value();
        queue.reset();
    });
    queue.reset();
    if (done.wait_for(waitForTapQueue) != std::future_status::ready) m_teardown = std::move(done);
}
