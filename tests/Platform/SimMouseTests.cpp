#include "Base/Geometry.h"
#include "Base/SerialQueue.h"
#include "Platform/EventSystem.h"
#include "Platform/InputDevices.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimMouse.h"
#include "Platform/Sim/SimPointer.h"
#include "Platform/Sim/SimWindowServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// The user at the simulated mouse, observed as a real observer would: a HID manager and an event
// tap of our own on one queue (as a program would have them), and what the applications received.
namespace SimMouseTestsFixtures {

class SimMouseTest : public ::testing::Test {
public:
    SimMouseTest() : queue(QStringLiteral("Tovrane.Test.Mouse")) { }
    ~SimMouseTest() override
    {
        tap.reset();
        manager.reset();
    }

    // A listening tap and a HID manager for mice on the same queue, each writing what it sees into
    // one log in the order seen.
    void listen()
    {
        manager = sim->devices().createManager();
        manager->setDeviceMatching({{{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 2}}});
        manager->setInputValueMatching({{{QStringLiteral("UsagePage"), 1}}, {{QStringLiteral("UsagePage"), 9}}});
        manager->registerCallbacks({{}, {}, [this](const HIDValue& v) {
                                        record("report " + std::to_string(v.usagePage) + "/" + std::to_string(v.usage) + " "
                                               + std::to_string(v.value));
                                    }});
        manager->schedule(queue);
        ASSERT_EQ(manager->open(), 0);
        const std::uint64_t mask = (1ull << 22) | (1ull << 25) | (1ull << 26);
        tap = sim->events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::listenOnly, mask,
                                      [this](EventTapProxy, EventType type, Event& e) -> std::optional<Event> {
                                          record("event " + std::to_string(int(type)));
                                          seen.push_back(e);
                                          return e;
                                      });
        ASSERT_TRUE(tap);
        tap->addToLoop(queue);
    }
    void record(std::string entry)
    {
        std::lock_guard guard(mutex);
        log.push_back(std::move(entry));
    }
    std::vector<std::string> takeLog()
    {
        EXPECT_TRUE(sim->events().settle());
        queue.sync([] {});
        std::lock_guard guard(mutex);
        return std::exchange(log, {});
    }

    SimHost::Scope sim;
    SerialQueue queue;
    std::unique_ptr<HIDManager> manager;
    std::unique_ptr<EventTap> tap;
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<Event> seen;  // queue thread, read after takeLog()
};

}  // namespace SimMouseTestsFixtures

using namespace SimMouseTestsFixtures;

TEST_F(SimMouseTest, TheDeviceReportsBeforeItsEventAndNaturalScrollingInverts)
{
    listen();
    const HIDDeviceRef mouse = sim->devices().connect({1, 2, QStringLiteral("Mouse"), 1133, 1});
    SimMouse& hand = sim->simMouse();
    sim->simPointer().moveTo({300, 200});
    sim->events().press(59);  // Control held on the keyboard

    EXPECT_TRUE(hand.naturalScrolling());
    hand.wheel(mouse, {1});
    hand.wheel(mouse, {7, 6.5, 65}, {-1});
    hand.press(mouse, 3);
    hand.release(mouse, 3);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"report 1/56 1", "event 22", "report 1/56 7", "event 22", "report 9/4 1",
                                                   "event 25", "report 9/4 0", "event 26"}));
    ASSERT_EQ(seen.size(), 4u);
    const Event& notch = seen[0];
    EXPECT_EQ(notch.integerValueField(11), -1);
    EXPECT_EQ(notch.doubleValueField(93), -1.0);
    EXPECT_EQ(notch.integerValueField(96), -10);
    EXPECT_EQ(notch.integerValueField(137), 1);
    EXPECT_EQ(notch.integerValueField(88), 0);
    EXPECT_EQ(notch.location(), (Point{300, 200}));
    EXPECT_EQ(notch.flags() & 0x1E0000, 0x40000u);
    const Event& fast = seen[1];
    EXPECT_EQ(fast.integerValueField(11), -7);
    EXPECT_EQ(fast.doubleValueField(93), -6.5);
    EXPECT_EQ(fast.integerValueField(96), -65);
    EXPECT_EQ(fast.integerValueField(12), 1);
    EXPECT_EQ(fast.integerValueField(97), 10);
    EXPECT_EQ(seen[2].integerValueField(3), 3);
    EXPECT_EQ(seen[3].type(), EventType::otherMouseUp);
    sim->events().release(59);

    // Natural scrolling off: the deltas as turned, not marked inverted; a trackpad swipe is continuous.
    seen.clear();
    hand.setNaturalScrolling(false);
    hand.wheel(std::nullopt, {1});
    hand.swipe(std::nullopt, 25);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"event 22", "event 22"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].integerValueField(11), 1);
    EXPECT_EQ(seen[0].integerValueField(137), 0);
    EXPECT_EQ(seen[0].flags() & 0x1E0000, 0u);
    EXPECT_EQ(seen[1].integerValueField(88), 1);
    EXPECT_EQ(seen[1].integerValueField(96), 25);
    EXPECT_EQ(seen[1].doubleValueField(93), 2.5);
}

TEST(SimBrowserBehaviour, HistoryZoomAndReloadFollowButtonsAndShortcuts)
{
    SimHost::Scope sim;
    auto browser = sim->launch<SimBrowser>();
    sim->desktop().activate(browser->pid());
    const auto title = [&] {
        sim->events().settle();
        const auto window = sim->simWindows().window(browser->windowNumber());
        return window && window->title ? *window->title : QString();
    };
    SimMouse& hand = sim->simMouse();
    SimEventSystem& events = sim->events();
    const auto command = [&](std::uint16_t key) {
        events.press(55);
        events.press(key);
        events.release(key);
        events.release(55);
    };
    EXPECT_EQ(title(), QStringLiteral("New Tab"));
    browser->open(QStringLiteral("A"));
    browser->open(QStringLiteral("B"));
    browser->open(QStringLiteral("C"));
    EXPECT_EQ(title(), QStringLiteral("C"));
    hand.press(std::nullopt, 3);
    hand.release(std::nullopt, 3);
    EXPECT_EQ(title(), QStringLiteral("B"));
    command(33);  // ⌘[
    EXPECT_EQ(title(), QStringLiteral("A"));
    hand.press(std::nullopt, 4);
    EXPECT_EQ(title(), QStringLiteral("B"));
    command(30);  // ⌘]
    EXPECT_EQ(title(), QStringLiteral("C"));
    command(30);  // nothing ahead
    EXPECT_EQ(title(), QStringLiteral("C"));
    command(33);
    browser->open(QStringLiteral("D"));  // drops C
    command(30);
    EXPECT_EQ(title(), QStringLiteral("D"));
    hand.press(std::nullopt, 2);  // the middle button does not navigate
    EXPECT_EQ(title(), QStringLiteral("D"));

    command(24);
    command(24);
    command(27);
    command(15);
    events.press(59);  // ⌃R is not a reload
    events.press(15);
    events.release(15);
    events.release(59);
    events.settle();
    EXPECT_EQ(browser->zoomLevel(), 1);
    EXPECT_EQ(browser->reloads(), 1);
}
