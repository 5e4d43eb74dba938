// The run's synthetic input: events from one source of the HID system state, posted at the HID
// location, so that they pass the program's own tap as hardware input does.
#include "App/SelfTest/SelfTest.h"

#include "App/SelfTest/SelfTestTextView.h"
#include "Base/Scheduler.h"
#include "Platform/EventSystem.h"
#include "Platform/RawInput.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/KeyCode.h"
#include "Shared/Localization.h"
#include "Shared/Synthetic.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

enum : std::uint16_t { commandKey = 55, shiftKey = 56, optionKey = 58, controlKey = 59 };
enum : int { clickStateField = 1, buttonNumberField = 3, deltaXField = 4, deltaYField = 5 };

}  // namespace

std::uint16_t SelfTest::keyCode(Mod mod, KeyboardLayoutKind layout)
{
    const bool mac = layout == KeyboardLayoutKind::mac;
    switch (mod) {
    case Mod::ctrl: return controlKey;
    case Mod::command: return commandKey;
    case Mod::alt: return mac ? commandKey : optionKey;
    case Mod::win: return mac ? optionKey : commandKey;
    case Mod::shift: return shiftKey;
    }
    return 0;
}

EventFlags SelfTest::flag(Mod mod, KeyboardLayoutKind layout)
{
    const bool mac = layout == KeyboardLayoutKind::mac;
    switch (mod) {
    case Mod::ctrl: return EventFlag::control;
    case Mod::command: return EventFlag::command;
    case Mod::alt: return mac ? EventFlag::command : EventFlag::option;
    case Mod::win: return mac ? EventFlag::option : EventFlag::command;
    case Mod::shift: return EventFlag::shift;
    }
    return 0;
}

std::uint64_t SelfTest::postFlags(std::uint16_t key, EventFlags flags, bool pastTap, std::optional<std::uint64_t> at)
{
    m_superKeptByDesktop = m_shortcutKeptByDesktop = false;
    const std::uint64_t stamp = at.value_or(std::uint64_t(std::max<std::int64_t>(0, currentScheduler().uptime().count())));
    EventSystem& events = EventSystem::current();
    std::optional<Event> event = events.createKeyboardEvent(m_source ? &*m_source : nullptr, key, true);
    if (!event) return stamp;
    event->setType(EventType::flagsChanged);
    event->setFlags(flags);
    event->setTimestamp(stamp);
    if (pastTap) event->setIntegerValueField(EventField::eventSourceUserData, Synthetic::marker);
    events.post(EventTapLocation::hid, *event);
    return stamp;
}

void SelfTest::press(std::uint16_t key, std::vector<Mod> mods, std::uint64_t settleMs, Next then)
{
    m_keyLog.clear();
    const KeyboardLayoutKind layout = m_mapper.config.layout;
    // A user's Command combination (Super on Linux) never reaches the program where the desktop
    // keeps the Super key alone for itself: the check this press makes is then one the desktop
    // does not allow, and is counted as skipped.
    const bool command = std::any_of(mods.begin(), mods.end(),
                                     [layout](Mod mod) { return flag(mod, layout) & EventFlag::command; });
    const bool superKept = command && !RawInput::current().holdsEveryEvent()
                           && RawInput::current().commandKeyHeldByAnotherProgram();
    EventFlags combination = 0;
    for (const Mod mod : mods) combination |= flag(mod, layout);
    const bool shortcutKept = !superKept && !mods.empty() && !RawInput::current().holdsEveryEvent()
                              && RawInput::current().claimTakenByAnotherClient({key, combination});
    auto flags = std::make_shared<EventFlags>(0);
    std::vector<Step> steps;
    for (const Mod mod : mods) {
        steps.push_back([this, flags, mod, layout](Next next) {
            *flags |= flag(mod, layout);
            postFlags(keyCode(mod, layout), *flags);
            sleep(15, next);
        });
    }
    for (const bool down : {true, false}) {
        steps.push_back([this, flags, key, down](Next next) {
            postKey(key, down, *flags);
            sleep(15, next);
        });
    }
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
        const Mod mod = *it;
        steps.push_back([this, flags, mod, layout](Next next) {
            *flags &= ~flag(mod, layout);
            postFlags(keyCode(mod, layout), *flags);
            sleep(15, next);
        });
    }
    steps.push_back([this, settleMs, superKept, shortcutKept](Next next) {
        m_superKeptByDesktop = superKept;
        m_shortcutKeptByDesktop = shortcutKept;
        sleep(settleMs, next);
    });
    sequence(std::move(steps), std::move(then));
}

void SelfTest::postKey(std::uint16_t key, bool down, EventFlags flags, bool pastTap)
{
    m_superKeptByDesktop = m_shortcutKeptByDesktop = false;
    EventSystem& events = EventSystem::current();
    std::optional<Event> event = events.createKeyboardEvent(m_source ? &*m_source : nullptr, key, down);
    if (!event) return;
    if (KeyCode::functionFlagKeys().count(key)) flags |= EventFlag::secondaryFn;
    if (KeyCode::arrows().count(key)) flags |= EventFlag::numericPad;
    event->setFlags(flags);
    if (pastTap) event->setIntegerValueField(EventField::eventSourceUserData, Synthetic::marker);
    events.post(EventTapLocation::hid, *event);
}

void SelfTest::postMouse(EventType type, Point at, double dx, double dy)
{
    EventSystem& events = EventSystem::current();
    std::optional<Event> event = events.createMouseEvent(m_source ? &*m_source : nullptr, type, at, 0);
    if (!event) return;
    // Halves away from zero.
    event->setIntegerValueField(deltaXField, std::llround(dx));
    event->setIntegerValueField(deltaYField, std::llround(dy));
    events.post(EventTapLocation::hid, *event);
}

void SelfTest::postClick(Point at, std::optional<std::int64_t> clickState)
{
    EventSystem& events = EventSystem::current();
    for (const EventType type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
        std::optional<Event> event = events.createMouseEvent(m_source ? &*m_source : nullptr, type, at, 0);
        if (!event) continue;
        if (clickState) event->setIntegerValueField(clickStateField, *clickState);
        events.post(EventTapLocation::hid, *event);
    }
}

void SelfTest::postOtherMouse(std::int64_t button, Point at)
{
    EventSystem& events = EventSystem::current();
    for (const EventType type : {EventType::otherMouseDown, EventType::otherMouseUp}) {
        std::optional<Event> event = events.createMouseEvent(m_source ? &*m_source : nullptr, type, at, button);
        if (!event) continue;
        event->setIntegerValueField(buttonNumberField, button);
        events.post(EventTapLocation::hid, *event);
    }
}

void SelfTest::postRightClick(Point at)
{
    EventSystem& events = EventSystem::current();
    for (const EventType type : {EventType::rightMouseDown, EventType::rightMouseUp}) {
        std::optional<Event> event = events.createMouseEvent(m_source ? &*m_source : nullptr, type, at, 1);
        if (!event) continue;
        events.post(EventTapLocation::hid, *event);
    }
}

void SelfTest::postScroll(Point at, std::int32_t lines, EventFlags flags)
{
    EventSystem& events = EventSystem::current();
    std::optional<Event> event = events.createScrollWheelEvent(m_source ? &*m_source : nullptr, lines, 0);
    if (!event) return;
    event->setLocation(at);
    event->setFlags(flags);
    events.post(EventTapLocation::hid, *event);
}

namespace {
constexpr std::uint64_t tapHeldNs = 40'000'000;
constexpr std::uint64_t tapGapNs = 90'000'000;
}  // namespace

void SelfTest::tapControl(Next then)
{
    const std::uint64_t pressed = postFlags(controlKey, EventFlag::control, false, std::exchange(m_nextTapAt, std::nullopt));
    sleep(tapHeldNs / 1'000'000, [this, pressed, then = std::move(then)]() mutable {
        postFlags(controlKey, 0, false, pressed + tapHeldNs);
        sleep(tapGapNs / 1'000'000, [this, next = pressed + tapHeldNs + tapGapNs, then = std::move(then)] {
            m_nextTapAt = next;
            then();
            m_nextTapAt.reset();
        });
    });
}

void SelfTest::doubleTapControl(Next then)
{
    for (int tap = 0; tap < 2; ++tap) {
        postFlags(controlKey, EventFlag::control);
        postFlags(controlKey, 0);
    }
    sleep(90, std::move(then));
}

void SelfTest::setText(const QString& text, int caret, Next then)
{
    ensureFocus([this, text, caret, then = std::move(then)](bool) mutable {
        if (m_textView) m_textView->setContent(text, caret);
        sleep(50, std::move(then));
    });
}

void SelfTest::expectKey(const QString& name, std::uint16_t code, EventFlags flags)
{
    // A Control key the program passes on leaves it as Super, which a desktop that keeps the
    // Super key alone for itself takes before the test window sees it.
    if (m_keyLog.empty() && (flags & EventFlag::control) && !RawInput::current().holdsEveryEvent()
        && RawInput::current().commandKeyHeldByAnotherProgram())
        m_superKeptByDesktop = true;
    if (m_keyLog.empty()) return fail(name, L("测试窗口没收到按键"));
    const KeyLogEntry& first = m_keyLog.front();
    if (first.code == code && first.mods == flags) return check(name, true, QString());
    fail(name, L("收到键码 %ld，修饰键 %@", long(first.code), describe(first.mods)));
}
