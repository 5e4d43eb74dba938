#pragma once

#include "Base/Locked.h"
#include "Platform/Event.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "Platform/RawInput.h"
#include "Shared/Config/KeyboardLayoutKind.h"

#include <vector>

struct AppConfig;
class KeyboardEngine;
class MouseEngine;
class SerialQueue;

// Owns the one session event tap through which the keyboard and mouse remapping runs. The tap, both
// engines and both device monitors run on the service's own queue, "Tovrane.EventTap"; the
// program's own events pass untouched, the tap is repaired when the system switches it off, and
// whether it runs is published to onStateChanged on the main queue.
//
// start(), verifyActive() and stop() are called on the main thread. Work on the tap queue reaches
// the service's state weakly (the tap callback, the start and check blocks) or keeps it alive
// until it has run (the teardown), so a block that runs late after a timed-out stop() touches
// nothing freed; the destructor waits for such a teardown, so that the engines never run once the
// service has gone.
class EventTapService {
public:
    EventTapService(std::unique_ptr<KeyboardEngine> keyboard, std::unique_ptr<MouseEngine> mouse);
    ~EventTapService();
    EventTapService(const EventTapService&) = delete;
    EventTapService& operator=(const EventTapService&) = delete;

    // The tap's callback as the event system calls it for each event (the marker test, the routing
    // and the engines), to be called on one thread at a time; without the tap queue it ignores the
    // disabled notifications. For measuring the cost of one event.
    EventTapCallback tapCallback() const;

    KeyboardEngine& keyboard() const;
    MouseEngine& mouse() const;

    // Starts the tap queue if needed, installs or re-enables the tap and starts both device
    // monitors there; whether the tap is active. Waits at most 1 s for the tap queue.
    bool start();
    // Asks the tap queue to repair the tap, restart the monitors and publish the result; returns at once.
    void verifyActive();
    // Removes the tap, stops the monitors, ends the queue and publishes false; waits at most 1 s.
    // A teardown still under way then is waited for by the next start() and by the destructor.
    void stop();

    // The key combinations and mouse buttons of the program's own commands in `config` (those that
    // are on): the clipboard history (Win+V or the recorded shortcut), paste as plain text, the two
    // capture shortcuts, the window shortcuts, and the side buttons with an action. Only these are
    // held for the engines in a window system whose taps otherwise only see input; other keys reach
    // their applications untouched. The modifiers are read with `layout`.
    struct Claims {
        std::vector<RawInput::KeyCombination> keys;
        std::vector<std::int64_t> buttons;
        bool operator==(const Claims&) const = default;
    };
    static Claims commandClaims(const AppConfig& config, KeyboardLayoutKind layout);
    // Claims what commandClaims() gives for `config` and the active keyboard's layout, releasing
    // what is no longer wanted. Main thread; stop() releases every claim, and a later start()
    // claims them again.
    void claimCommands(const AppConfig& config);
    // What the claim holds now (empty before claimCommands()).
    Claims heldClaims() const;

    // Whether the tap is believed installed and enabled.
    bool isRunning() const { return runningState.read(); }
    // Set before start(); called on the main queue with each change of the running state.
    std::function<void(bool running)> onStateChanged;

    struct Core;

private:
    Locked<bool> runningState{false};  // before the core, which shares the cell
    std::shared_ptr<Core> d;
    std::shared_ptr<SerialQueue> m_queue;
    // The teardown of a stop() that returned before it had run.
    std::future<void> m_teardown;
    Claims m_claimed;
    std::unique_ptr<RawInput::Claim> m_claim;
    std::shared_ptr<const AppConfig> m_claimConfig;  // what was last claimed for
};
