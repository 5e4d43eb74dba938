#pragma once

#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Keyboard/KeyAction.h"
#include "Keyboard/LayoutInference.h"
#include "Platform/Event.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/InputDeviceMonitor.h"
#include "Shared/Window/FocusInspector.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class FrontAppTracker;

// Detects a double tap of Control. Times are the host clock's uptime in seconds.
struct DoubleTapDetector {
    enum class Phase { idle, firstDown, firstUp, secondDown };
    struct State {
        Phase phase = Phase::idle;
        double time = 0;
        bool operator==(const State&) const = default;
    };
    double maxPress = 0.35;
    double maxGap = 0.4;
    State state;
};

// Carries out the Windows habits on the keyboard. Every key-down, key-up and modifier change comes
// to handle() on the event-tap thread; replacement strokes are posted through the tap proxy, and
// everything meant for the application (commands, copy reports) is scheduled on the main queue,
// where it does nothing once the engine has gone.
class KeyboardEngine {
public:
    using CommandHandler = std::function<void(const SystemCommand&)>;

    KeyboardEngine(Locked<AppConfig> config, FrontAppTracker& environment, CommandHandler onCommand);
    ~KeyboardEngine();
    KeyboardEngine(const KeyboardEngine&) = delete;
    KeyboardEngine& operator=(const KeyboardEngine&) = delete;

    // The event to pass on, or nothing to swallow it. Tap thread.
    std::optional<Event> handle(EventType type, Event& event, EventTapProxy proxy);
    // After the system switched the tap off: releases the keys held synthetically and forgets the
    // key state. Tap thread.
    void reset(EventTapProxy proxy);

    // Stores a learned layout for a keyboard (or globally, with none) in the configuration snapshot,
    // so the next events use it at once, and reports it through onLayoutLearned. Tap thread.
    void record(KeyboardLayoutKind layout, const std::optional<InputDevice>& device);

    // Set on the main thread before the tap starts; called on the main thread.
    std::function<void()> onCopyOrCut;
    std::function<void(const std::optional<InputDevice>&, KeyboardLayoutKind)> onLayoutLearned;
    // Switched off while the program tests itself: no layout is learned then.
    Locked<bool> learningEnabled{true};

    // The keyboard monitor; started and stopped by the tap service on the tap thread.
    const std::unique_ptr<InputDeviceMonitor> devices;
    // Set to idle by the tap service before scroll and other-button events. Tap thread.
    DoubleTapDetector doubleControl;
    // Tap thread.
    LayoutInference inference;

private:
    void watchDoubleControl(const Event& event, const AppConfig& config);
    std::optional<Event> handleWhileSwitcherOpen(std::uint16_t keyCode, bool isDown, const Event& event, EventTapProxy proxy);
    void closeSwitcher(EventTapProxy proxy);
    // A marked modifier change of the Command key, through the proxy.
    void postCommandKey(EventFlags flags, EventTapProxy proxy);
    std::optional<Event> handleKeyUp(std::uint16_t keyCode, const Event& event, EventTapProxy proxy);
    void carryOut(const KeyAction& action, std::uint16_t keyCode, bool isRepeat, const Event& event, EventTapProxy proxy,
                  bool& swallow);
    void reportCopyOrCut(std::uint16_t keyCode, EventFlags flags, bool passed);
    void postKey(const KeyStroke& stroke, bool down, const Event* original, EventTapProxy proxy);
    void onMain(std::function<void()> work);
    std::optional<KeyboardLayoutKind> learnLayout(std::uint16_t keyCode, EventFlags flags, KeyboardLayoutKind current,
                                                  const AppConfig& config);

    // Finder cut and paste, main thread only (KeyboardEngineFinder.cpp). Ctrl+X posts ⌘C and watches
    // the pasteboard until the copy lands; Ctrl+V then posts ⌘⌥V while the pasteboard still holds
    // that copy, else ⌘V.
    void startFinderCutOnMain();
    void cancelFinderCutOnMain();
    void pollFinderCutOnMain(std::uint64_t generation, std::int64_t before, std::vector<double> remainingDelays);
    void performFinderPasteOnMain(bool isRepeat, int waitRemaining);
    // Work on the main queue after `delay` seconds of the host clock, while the engine lives.
    void onMainAfter(double delay, std::function<void()> work);

    Locked<AppConfig> m_config;
    FrontAppTracker& m_environment;
    CommandHandler m_onCommand;
    FocusInspector m_focusInspector;

    // Tap thread only.
    std::map<std::uint16_t, KeyAction> m_activeKeys;
    std::map<std::uint16_t, KeyStroke> m_sentStrokes;
    std::set<std::uint16_t> m_swallowedKeys;
    bool m_switcherOpen = false;
    EventFlags m_switcherAltFlag = EventFlag::option;
    std::optional<KeyboardLayoutKind> m_lastPublishedLayout;
    // Whether the front application pastes with a terminal's keys, asked once per front process.
    int m_pasteKeysPid = -1;
    bool m_pasteKeysTerminal = false;

    // Main thread only: the Finder cut.
    struct FinderCutPending {
        std::uint64_t generation = 0;
        std::int64_t before = 0;  // the pasteboard's change count when the cut started
        double startedAt = 0;  // host uptime in seconds
    };
    std::uint64_t m_finderCutGeneration = 0;
    std::optional<FinderCutPending> m_finderCutPending;
    std::optional<std::int64_t> m_finderCutChangeCount;  // where the cut's copy landed
    std::shared_ptr<bool> m_finderCutPollWork;  // set to true to cancel the next check

    Lifetime m_lifetime;  // last: ends first
};
