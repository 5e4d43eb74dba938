#include "Base/Locked.h"
#include "Base/SerialQueue.h"
#include "Platform/EventSystem.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr std::uint64_t keyMask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp)
                                  | eventMaskBit(EventType::flagsChanged);

std::vector<std::uint16_t> keyDowns(const std::vector<Event>& events)
{
    std::vector<std::uint16_t> codes;
    for (const auto& e : events)
        if (e.type() == EventType::keyDown) codes.push_back(e.keyCode());
    return codes;
}

// A simulated desktop with an application in front and a tap thread, as the program has one.
class EventStream : public ::testing::Test {
protected:
    EventStream()
    {
        front = sim->desktop().launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor"));
        sim->desktop().activate(front.pid);
    }

    SimEventSystem& events() { return sim->events(); }
    std::vector<Event> frontReceived()
    {
        EXPECT_TRUE(events().settle());
        return events().received(front.pid);
    }
    Event key(std::uint16_t code, bool down = true) { return *events().createKeyboardEvent(nullptr, code, down); }

    SimHost::Scope sim;
    SimDesktop::Application front;
    SerialQueue tapQueue{QStringLiteral("Tovrane.EventTap")};
};

TEST_F(EventStream, DeliversToTheFrontApplicationAndToOneProcess)
{
    const auto other = sim->desktop().launch(QStringLiteral("com.example.Other"), std::nullopt);
    events().post(EventTapLocation::hid, key(0));
    events().postToPid(other.pid, key(1));
    events().postToPid(99999, key(2));  // no such process: dropped
    EXPECT_EQ(keyDowns(frontReceived()), std::vector<std::uint16_t>{0});
    EXPECT_EQ(keyDowns(events().received(other.pid)), std::vector<std::uint16_t>{1});

    sim->desktop().activate(other.pid);
    events().post(EventTapLocation::session, key(3));
    EXPECT_TRUE(events().settle());
    EXPECT_EQ(keyDowns(events().received(other.pid)), (std::vector<std::uint16_t>{1, 3}));

    sim->desktop().terminate(other.pid);  // what it received goes with it
    EXPECT_TRUE(events().received(other.pid).empty());
}

TEST_F(EventStream, TapsSeeWhatTheirMaskSelectsAndMayChangeReplaceOrSwallowIt)
{
    // Swallow A, rewrite S into D, replace F by a scroll event; let everything else pass.
    auto tap = events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap, keyMask,
                                  [&](EventTapProxy, EventType type, Event& e) -> std::optional<Event> {
                                      if (type != EventType::keyDown) return e;
                                      if (e.keyCode() == 0) return std::nullopt;
                                      if (e.keyCode() == 1) e.setIntegerValueField(EventField::keyboardEventKeycode, 2);
                                      if (e.keyCode() == 3) return *events().createScrollWheelEvent(nullptr, 1, 0);
                                      return e;
                                  });
    ASSERT_TRUE(tap);
    events().post(EventTapLocation::hid, key(0));  // not yet on a loop: passes
    EXPECT_TRUE(events().settle());
    tap->addToLoop(tapQueue);
    for (std::uint16_t code : {0, 1, 3, 4}) events().post(EventTapLocation::hid, key(code));
    events().post(EventTapLocation::hid, *events().createScrollWheelEvent(nullptr, -2, 0));  // not in the mask

    const auto got = frontReceived();
    EXPECT_EQ(keyDowns(got), (std::vector<std::uint16_t>{0, 2, 4}));
    std::vector<std::int64_t> scrolls;
    for (const auto& e : got)
        if (e.type() == EventType::scrollWheel) scrolls.push_back(e.integerValueField(EventField::scrollWheelEventDeltaAxis1));
    EXPECT_EQ(scrolls, (std::vector<std::int64_t>{1, -2}));

    tap->setEnabled(false);
    events().post(EventTapLocation::hid, key(0));
    EXPECT_TRUE(events().settle());  // routed while the tap is off, before it is on again
    tap->setEnabled(true);
    tap->invalidate();
    EXPECT_FALSE(tap->isValid());
    tap->setEnabled(true);  // an invalid tap stays off
    EXPECT_FALSE(tap->isEnabled());
    events().post(EventTapLocation::hid, key(0));
    EXPECT_EQ(keyDowns(frontReceived()), (std::vector<std::uint16_t>{0, 2, 4, 0, 0}));
}

TEST_F(EventStream, PostsReEnterTheStreamWhereTheSystemWould)
{
    using Seen = std::vector<std::pair<int, std::uint16_t>>;
    Locked<Seen> seen;  // (tap, key) in the order the taps saw them
    // The newest tap at the head sees events first.
    auto later = events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                    keyMask, [&](EventTapProxy, EventType, Event& e) -> std::optional<Event> {
                                        seen.withLock([&](Seen& s) { s.emplace_back(2, e.keyCode()); });
                                        return e;
                                    });
    auto tap = events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap, keyMask,
                                  [&](EventTapProxy proxy, EventType type, Event& e) -> std::optional<Event> {
                                      seen.withLock([&](Seen& s) { s.emplace_back(1, e.keyCode()); });
                                      if (type != EventType::keyDown) return e;
                                      // Q becomes W through the proxy, E becomes R posted at the session,
                                      // T becomes Y posted at the HID level (seen again).
                                      if (e.keyCode() == 12) events().postToProxy(proxy, key(13));
                                      if (e.keyCode() == 14) events().post(EventTapLocation::session, key(15));
                                      if (e.keyCode() == 17) events().post(EventTapLocation::hid, key(16));
                                      if (e.keyCode() == 12 || e.keyCode() == 14 || e.keyCode() == 17) return std::nullopt;
                                      return e;
                                  });
    later->addToLoop(tapQueue);
    tap->addToLoop(tapQueue);

    for (std::uint16_t code : {12, 14, 17}) events().post(EventTapLocation::hid, key(code));
    EXPECT_EQ(keyDowns(frontReceived()), (std::vector<std::uint16_t>{13, 15, 16}));
    const std::vector<std::pair<int, std::uint16_t>> expected{{1, 12}, {2, 13}, {1, 14}, {2, 15}, {1, 17}, {1, 16}, {2, 16}};
    EXPECT_EQ(seen.read(), expected);

    // A session post made outside any callback passes every session tap.
    seen.write({});
    events().post(EventTapLocation::session, key(0));
    EXPECT_TRUE(events().settle());
    EXPECT_EQ(seen.read(), (std::vector<std::pair<int, std::uint16_t>>{{1, 0}, {2, 0}}));
}

TEST_F(EventStream, ASlowCallbackGetsItsTapDisabledWithTheNotification)
{
    Locked<std::vector<EventType>> types;
    auto tap = events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap, keyMask,
                                  [&](EventTapProxy, EventType type, Event& e) -> std::optional<Event> {
                                      types.withLock([&](std::vector<EventType>& t) { t.push_back(type); });
                                      if (type == EventType::keyDown && e.keyCode() == 0)
                                          sim->clock().spend(
                                              seconds(EventSystem::tapTimeoutSeconds + 0.1));  // work that overruns
                                      return std::nullopt;
                                  });
    tap->addToLoop(tapQueue);

    events().post(EventTapLocation::hid, key(1));  // quick: swallowed
    events().post(EventTapLocation::hid, key(0));  // too slow: the answer is ignored and the event passes
    events().post(EventTapLocation::hid, key(2));  // the tap is off now
    EXPECT_EQ(keyDowns(frontReceived()), (std::vector<std::uint16_t>{0, 2}));
    tapQueue.sync([] {});
    EXPECT_EQ(types.read(), (std::vector<EventType>{EventType::keyDown, EventType::keyDown, EventType::tapDisabledByTimeout}));
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_TRUE(tap->isValid());

    tap->setEnabled(true);
    events().post(EventTapLocation::hid, key(1));
    EXPECT_EQ(keyDowns(frontReceived()), (std::vector<std::uint16_t>{0, 2}));

    events().disableTapsForUserInput();
    EXPECT_TRUE(events().settle());
    tapQueue.sync([] {});
    EXPECT_EQ(types.read().back(), EventType::tapDisabledByUserInput);
    EXPECT_FALSE(tap->isEnabled());
}

TEST_F(EventStream, TapsNeedPermissionAndListenOnlyTapsCannotSwallow)
{
    sim->simPermissions().setAccessibility(false);
    auto callback = [](EventTapProxy, EventType, Event&) -> std::optional<Event> { return std::nullopt; };
    EXPECT_FALSE(events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                    keyMask, callback));
    sim->simPermissions().setAccessibility(true);
    auto listener = events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::listenOnly,
                                       keyMask, callback);
    ASSERT_TRUE(listener);
    listener->addToLoop(tapQueue);
    events().post(EventTapLocation::hid, key(5));
    EXPECT_EQ(keyDowns(frontReceived()), std::vector<std::uint16_t>{5});
}

TEST_F(EventStream, TheUsersKeysMakeTheHIDModifierState)
{
    auto& ev = events();
    ev.press(58);  // left Option
    ev.press(60);  // right Shift
    EXPECT_EQ(ev.flagsState(EventSourceStateID::hidSystemState),
              EventFlag::option | EventFlag::leftOption | EventFlag::shift | EventFlag::rightShift);
    ev.press(126);  // Up
    ev.release(126);
    ev.release(58);
    ev.press(57);  // Caps Lock on
    ev.release(57);
    ev.release(60);
    EXPECT_EQ(ev.flagsState(EventSourceStateID::hidSystemState), EventFlag::capsLock);
    EXPECT_EQ(ev.flagsState(EventSourceStateID::privateState), 0u);

    const auto got = frontReceived();
    std::vector<std::pair<EventType, EventFlags>> typesAndFlags;
    for (const auto& e : got) typesAndFlags.emplace_back(e.type(), e.flags());
    const EventFlags arrow = EventFlag::numericPad | EventFlag::secondaryFn;
    const EventFlags optShift = EventFlag::option | EventFlag::leftOption | EventFlag::shift | EventFlag::rightShift;
    const std::vector<std::pair<EventType, EventFlags>> expected{
        {EventType::flagsChanged, EventFlag::option | EventFlag::leftOption},
        {EventType::flagsChanged, optShift},
        {EventType::keyDown, optShift | arrow},
        {EventType::keyUp, optShift | arrow},
        {EventType::flagsChanged, EventFlag::shift | EventFlag::rightShift},
        {EventType::flagsChanged, EventFlag::capsLock | EventFlag::shift | EventFlag::rightShift},
        {EventType::flagsChanged, EventFlag::capsLock},
    };
    EXPECT_EQ(typesAndFlags, expected);
    EXPECT_EQ(got[2].integerValueField(EventField::keyboardEventKeyboardType), ansiKeyboardType);
}

TEST(Event, IntegerAndRealFieldsReadAcrossKinds)
{
    Event e(EventType::scrollWheel);
    e.setDoubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis1, -2.5);
    e.setIntegerValueField(EventField::eventSourceUserData, std::int64_t(0x7FFFFFFFFFFFFFF1));
    EXPECT_EQ(e.integerValueField(EventField::scrollWheelEventFixedPtDeltaAxis1), -2);
    EXPECT_EQ(e.integerValueField(EventField::eventSourceUserData), std::int64_t(0x7FFFFFFFFFFFFFF1));
    EXPECT_EQ(e.doubleValueField(EventField::scrollWheelEventDeltaAxis1), 0.0);
    e.setIntegerValueField(EventField::scrollWheelEventFixedPtDeltaAxis1, 3);
    EXPECT_EQ(e.doubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis1), 3.0);
    // A real beyond the integer range reads as 0 instead of converting out of range.
    e.setDoubleValueField(EventField::scrollWheelEventFixedPtDeltaAxis2, 1e300);
    EXPECT_EQ(e.integerValueField(EventField::scrollWheelEventFixedPtDeltaAxis2), 0);
    // Events are equal whatever order their fields were set in.
    Event a(EventType::keyDown), b(EventType::keyDown);
    a.setIntegerValueField(EventField::keyboardEventKeycode, 4);
    a.setIntegerValueField(EventField::keyboardEventAutorepeat, 1);
    b.setIntegerValueField(EventField::keyboardEventAutorepeat, 1);
    b.setIntegerValueField(EventField::keyboardEventKeycode, 4);
    EXPECT_EQ(a, b);
    b.setDoubleValueField(EventField::keyboardEventAutorepeat, 1);
    EXPECT_NE(a, b);
    e.setType(EventType::flagsChanged);
    EXPECT_EQ(e.type(), EventType::flagsChanged);
    EXPECT_EQ(eventMaskBit(EventType::tapDisabledByTimeout), 0u);
}

}  // namespace
