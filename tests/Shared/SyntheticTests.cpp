#include "Base/SerialQueue.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/KeyCode.h"
#include "Shared/KeyStroke.h"
#include "Shared/Synthetic.h"

#include <gtest/gtest.h>

namespace {

using namespace EventFlag;

TEST(KeyCode, SetsHoldTheListedKeys)
{
    EXPECT_EQ(KeyCode::letters().size(), 26u);
    EXPECT_EQ(KeyCode::digits().size(), 10u);
    EXPECT_EQ(KeyCode::symbols().size(), 10u);
    EXPECT_EQ(KeyCode::arrows().size(), 4u);
    EXPECT_EQ(KeyCode::functionFlagKeys().size(), 21u);
    EXPECT_FALSE(KeyCode::symbols().count(50));  // the grave accent is in no set
    EXPECT_TRUE(KeyCode::letters().count(9) && KeyCode::letters().count(6) && KeyCode::digits().count(29));
    for (auto arrow : KeyCode::arrows()) EXPECT_TRUE(KeyCode::functionFlagKeys().count(arrow));
    EXPECT_FALSE(KeyCode::functionFlagKeys().count(105));  // F13 is not among them
}

TEST(KeyStroke, DescribesModifiersInOrderThenTheCode)
{
    const std::pair<KeyStroke, const char*> cases[] = {
        {{9, command}, "⌘0x09"},
        {{0, control | option | shift | command}, "⌃⌥⇧⌘0x00"},
        {{123, 0}, "0x7B"},
        {{126, numericPad | secondaryFn | capsLock}, "0x7E"},  // only the four modifiers are shown
        {{48, shift | option}, "⌥⇧0x30"},
    };
    for (const auto& [stroke, text] : cases) EXPECT_EQ(stroke.description(), QString::fromUtf8(text));
}

// The simulated desktop with an application in front, whose received keys the tests read.
class SyntheticEvents : public ::testing::Test {
protected:
    SyntheticEvents()
    {
        front = sim->desktop().launch(QStringLiteral("com.example.Editor"), QStringLiteral("Editor"));
        sim->desktop().activate(front.pid);
    }
    std::vector<Event> received()
    {
        EXPECT_TRUE(sim->events().settle());
        return sim->events().received(front.pid);
    }

    SimHost::Scope sim;
    SimDesktop::Application front;
};

TEST_F(SyntheticEvents, TapPostsAMarkedDownAndUpWithExactlyTheComputedFlags)
{
    sim->events().press(59);  // the user holds Control throughout
    sim->clock().advance(1.0);
    struct Case {
        KeyStroke stroke;
        EventFlags flags;
    };
    const Case cases[] = {
        {{126, 0}, 0xA00000},  // Up: both extra flags
        {{123, shift}, shift | numericPad | secondaryFn},  // Left with Shift
        {{96, command}, command | secondaryFn},  // F5: function flag only
        {{115, 0}, secondaryFn},  // Home
        {{117, option}, option | secondaryFn},  // Forward Delete
        {{9, command}, command},  // Command-V: the held Control is not merged in
        {{0, 0}, 0},  // A without modifiers
        {{50, control}, control},  // the grave accent: no extra flag
        {{105, 0}, 0},  // F13: not a function-flag key
    };
    for (const auto& c : cases) Synthetic::tap(c.stroke, EventTapLocation::session);

    auto got = received();
    got.erase(got.begin());  // the user's own Control
    ASSERT_EQ(got.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Event& down = got[2 * i];
        const Event& up = got[2 * i + 1];
        SCOPED_TRACE(cases[i].stroke.description().toStdString());
        EXPECT_EQ(down.type(), EventType::keyDown);
        EXPECT_EQ(up.type(), EventType::keyUp);
        for (const Event* e : {&down, &up}) {
            EXPECT_EQ(e->keyCode(), cases[i].stroke.keyCode);
            EXPECT_EQ(e->flags(), cases[i].flags);
            EXPECT_EQ(e->integerValueField(EventField::eventSourceUserData), Synthetic::marker);
            EXPECT_EQ(e->timestamp(), std::uint64_t(sim->clock().uptime().count()));
        }
    }
}

TEST_F(SyntheticEvents, KeyEventCarriesOverOnlyAutorepeatKeyboardTypeTimestampAndCapsLock)
{
    Event original(EventType::keyDown);
    original.setIntegerValueField(EventField::keyboardEventKeycode, 0);
    original.setIntegerValueField(EventField::keyboardEventAutorepeat, 1);
    original.setIntegerValueField(EventField::keyboardEventKeyboardType, 44);
    original.setTimestamp(123456789);
    original.setFlags(capsLock | control | leftControl);

    auto repeated = Synthetic::keyEvent({123, option}, true, &original);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->type(), EventType::keyDown);
    EXPECT_EQ(repeated->keyCode(), 123);
    EXPECT_EQ(repeated->flags(), option | numericPad | secondaryFn | capsLock);
    EXPECT_EQ(repeated->integerValueField(EventField::keyboardEventAutorepeat), 1);
    EXPECT_EQ(repeated->integerValueField(EventField::keyboardEventKeyboardType), 44);
    EXPECT_EQ(repeated->timestamp(), 123456789u);
    EXPECT_EQ(repeated->integerValueField(EventField::eventSourceUserData), Synthetic::marker);

    original.setFlags(shift);
    EXPECT_EQ(Synthetic::keyEvent({1, command}, false, &original)->flags(), command);
    EXPECT_EQ(Synthetic::keyEvent({1, command}, false, &original)->type(), EventType::keyUp);

    // Without an original: made now, and no Caps Lock even while it is on.
    sim->events().press(57);
    sim->clock().advance(2.5);
    auto fresh = Synthetic::keyEvent({1, 0}, true);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->timestamp(), std::uint64_t(sim->clock().uptime().count()));
    EXPECT_EQ(fresh->flags(), 0u);
    EXPECT_EQ(fresh->integerValueField(EventField::keyboardEventAutorepeat), 0);

    sim->events().setEventCreationFails(true);
    EXPECT_FALSE(Synthetic::keyEvent({1, 0}, true));
    Synthetic::tap({1, 0}, EventTapLocation::hid);  // nothing to post
    sim->events().setEventCreationFails(false);
    EXPECT_EQ(received().size(), 1u);  // the Caps Lock press only
}

TEST_F(SyntheticEvents, MarkedEventsPassASwallowingTapWhileTheUsersKeysAreSwallowed)
{
    SerialQueue tapQueue(QStringLiteral("Tovrane.EventTap"));
    const std::uint64_t keys = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp);
    auto tap = sim->events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                       keys, [](EventTapProxy, EventType, Event& e) -> std::optional<Event> {
                                           if (e.integerValueField(EventField::eventSourceUserData) == Synthetic::marker)
                                               return e;
                                           return std::nullopt;
                                       });
    tap->addToLoop(tapQueue);

    sim->events().press(0);
    sim->events().release(0);
    Synthetic::tap({9, command}, EventTapLocation::hid);
    Synthetic::tap({8, command}, EventTapLocation::session);
    const auto got = received();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].keyCode(), 9);
    EXPECT_EQ(got[0].flags(), command);
    EXPECT_EQ(got[3].keyCode(), 8);
    EXPECT_EQ(got[3].type(), EventType::keyUp);
    EXPECT_EQ(Synthetic::source()->userData, Synthetic::marker);
    EXPECT_EQ(Synthetic::source()->stateID, EventSourceStateID::privateState);
}

TEST_F(SyntheticEvents, AfterModifiersReleasedWaitsForReleaseOrTheDeadlineOnTheMainQueue)
{
    int ran = 0;
    auto count = [&] {
        EXPECT_TRUE(MainQueue::isCurrent());
        ++ran;
    };

    Synthetic::afterModifiersReleased(1.5, count);  // nothing held: before it returns
    EXPECT_EQ(ran, 1);

    sim->events().press(57);  // Caps Lock on does not count
    Synthetic::afterModifiersReleased(1.5, count);
    EXPECT_EQ(ran, 2);

    sim->events().press(55);  // Command held, time-out 0: at once all the same
    Synthetic::afterModifiersReleased(0, count);
    EXPECT_EQ(ran, 3);
    sim->events().release(55);

    // Option held for 0.5 s of 1.5 s: runs at the first check after the release.
    sim->events().press(58);
    Synthetic::afterModifiersReleased(1.5, count);
    EXPECT_EQ(ran, 3);
    sim->clock().advance(0.5);
    EXPECT_EQ(ran, 3);
    sim->events().release(58);
    sim->clock().advance(0.02);
    EXPECT_EQ(ran, 4);
    sim->clock().advance(3.0);
    EXPECT_EQ(ran, 4);  // once only

    // Option held throughout: runs at the first check at or after the deadline.
    sim->events().press(61);
    Synthetic::afterModifiersReleased(1.5, count);
    sim->clock().advance(1.48);
    EXPECT_EQ(ran, 4);
    sim->clock().advance(0.02);
    EXPECT_EQ(ran, 5);
    EXPECT_EQ(sim->clock().pending(), 0u);
}

}  // namespace
