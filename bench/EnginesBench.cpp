#include "EventTap/EventTapService.h"
#include "Keyboard/KeyboardEngine.h"
#include "Mouse/MouseEngine.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Shared/FrontAppTracker.h"
#include "Shared/Synthetic.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// The cost of one tapped event: the tap service's callback as the event system calls it (the
// marker test, the routing and the engine), called here on the benchmark thread with a proxy.
// Both engines are built as the application builds them, over a simulated host with the default
// configuration, the text editor in front with its text field focused, one keyboard and one mouse.
// Strokes that an engine posts go into the simulated stream (its enqueue is counted); the stream
// delivers them to the editor on its own thread, and every batch waits for it and clears what the
// editor received outside the timing.
namespace {

constexpr std::uint16_t keyA = 0, keyC = 8, controlKey = 59;
constexpr EventFlags control = 0x40000;
constexpr int batch = 512;

struct Rig {
    SimHost::Scope sim{[] {
        SimHost::Options options;
        options.receivedLimit = 64;
        return options;
    }()};
    std::shared_ptr<SimTextEditor> editor;
    Locked<AppConfig> config;
    FrontAppTracker tracker;
    std::unique_ptr<EventTapService> service;
    EventTapCallback callback;

    Rig()
    {
        editor = sim->launch<SimTextEditor>();
        sim->desktop().activate(editor->pid());
        tracker.current.write(AppIdentity{SimTextEditor::defaultBundleID(), SimTextEditor::defaultName()});
        sim->devices().connect({1, 6, QStringLiteral("Keyboard"), 1133, 10});
        sim->devices().connect({1, 2, QStringLiteral("Mouse"), 1133, 20});
        auto keyboard = std::make_unique<KeyboardEngine>(config, tracker, [](const SystemCommand&) {});
        KeyboardEngine* keyboardEngine = keyboard.get();
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker,
            [this, keyboardEngine] { return config.read().keyboard.layoutFor(keyboardEngine->devices->activeDevice()); },
            [](const SystemCommand&) {});
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        callback = service->tapCallback();
    }

    void drain()
    {
        sim->events().settle();
        sim->events().clearReceived(editor->pid());
    }
};

Event keyEvent(EventType type, std::uint16_t keyCode, EventFlags flags)
{
    Event e(type);
    e.setFlags(flags);
    e.setIntegerValueField(EventField::keyboardEventKeycode, keyCode);
    e.setIntegerValueField(EventField::keyboardEventKeyboardType, ansiKeyboardType);
    e.setIntegerValueField(EventField::keyboardEventAutorepeat, 0);
    return e;
}

Event wheel(bool continuous, EventFlags flags)
{
    Event e(EventType::scrollWheel);
    e.setFlags(flags);
    e.setLocation({300, 300});
    e.setIntegerValueField(11, continuous ? -2 : -1);
    e.setDoubleValueField(93, continuous ? -2.5 : -1.0);
    e.setIntegerValueField(96, continuous ? -25 : -10);
    e.setIntegerValueField(12, 0);
    e.setDoubleValueField(94, 0);
    e.setIntegerValueField(97, 0);
    e.setIntegerValueField(88, continuous ? 1 : 0);
    e.setIntegerValueField(137, 1);  // natural scrolling on
    return e;
}

Event button(EventType type, std::int64_t number)
{
    Event e(type);
    e.setLocation({300, 300});
    e.setIntegerValueField(EventField::mouseEventButtonNumber, number);
    return e;
}

// Runs the events in turn, one tapped event per iteration; `before` runs ahead of each (counted).
void run(benchmark::State& state, std::vector<Event> events, std::function<void(Rig&)> before = {})
{
    Rig rig;
    const EventTapProxy proxy{1};
    std::size_t next = 0;
    int inBatch = 0;
    for (auto _ : state) {
        if (before) before(rig);
        const Event& source = events[next];
        next = (next + 1) % events.size();
        Event event = source;
        benchmark::DoNotOptimize(rig.callback(proxy, event.type(), event));
        if (++inBatch == batch) {
            state.PauseTiming();
            rig.drain();
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    rig.drain();
}

void MarkedEvent(benchmark::State& state)
{
    Event e = keyEvent(EventType::keyDown, keyC, control);
    e.setIntegerValueField(EventField::eventSourceUserData, Synthetic::marker);
    run(state, {e});
}

void PlainLetter(benchmark::State& state)
{
    run(state, {keyEvent(EventType::keyDown, keyA, 0), keyEvent(EventType::keyUp, keyA, 0)});
}

// Control+C, down and up: each posts one key of ⌘C through the proxy.
void ControlC(benchmark::State& state)
{
    run(state, {keyEvent(EventType::keyDown, keyC, control), keyEvent(EventType::keyUp, keyC, control)});
}

void ControlFlagsChange(benchmark::State& state)
{
    run(state, {keyEvent(EventType::flagsChanged, controlKey, control | 0x1), keyEvent(EventType::flagsChanged, controlKey, 0)});
}

void WheelNotch(benchmark::State& state) { run(state, {wheel(false, 0)}); }

void TrackpadScroll(benchmark::State& state) { run(state, {wheel(true, 0)}); }

// Control with the wheel: ⌘= down and up posted, the scroll swallowed.
void ControlWheelZoom(benchmark::State& state) { run(state, {wheel(false, control)}); }

// The back button's press: ⌘[ down and up posted, the press swallowed.
void BackButtonPress(benchmark::State& state) { run(state, {button(EventType::otherMouseDown, 3)}); }

// Its release, swallowed (the press's record is put back before each, counted).
void BackButtonRelease(benchmark::State& state)
{
    run(state, {button(EventType::otherMouseUp, 3)}, [](Rig& rig) { rig.service->mouse().swallowedButtons.insert(3); });
}

}  // namespace

BENCHMARK(MarkedEvent);
BENCHMARK(PlainLetter);
BENCHMARK(ControlC);
BENCHMARK(ControlFlagsChange);
BENCHMARK(WheelNotch);
BENCHMARK(TrackpadScroll);
BENCHMARK(ControlWheelZoom);
BENCHMARK(BackButtonPress);
BENCHMARK(BackButtonRelease);
