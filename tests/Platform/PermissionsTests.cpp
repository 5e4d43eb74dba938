#include "Base/Geometry.h"
#include "Base/SerialQueue.h"
#include "Platform/Accessibility.h"
#include "Platform/EventSystem.h"
#include "Platform/Host.h"
#include "Platform/InputDevices.h"
#include "Platform/Permissions.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimPermissions.h"

#include <gtest/gtest.h>

TEST(SimPermissions, PromptsOnlyWhenNotTrustedAndCountsRequests)
{
    SimHost::Scope sim;
    SystemPermissions& permissions = Host::current().permissions();
    EXPECT_TRUE(permissions.isProcessTrusted(true));
    sim->simPermissions().setAccessibility(false);
    sim->simPermissions().setInputMonitoring(false);
    EXPECT_FALSE(permissions.isProcessTrusted());
    EXPECT_FALSE(permissions.isProcessTrusted(true));
    EXPECT_FALSE(permissions.requestListenEventAccess());
    EXPECT_FALSE(permissions.preflightListenEventAccess());
    EXPECT_EQ(sim->simPermissions().state().accessibilityPrompts, 1);
    EXPECT_EQ(sim->simPermissions().state().listenEventRequests, 1);
}

// The one permission state decides for every facility at once: the taps, every accessibility
// request, opening HID managers and the preflight answers.
TEST(SimPermissions, OneStateGovernsTapsAccessibilityDevicesAndPreflight)
{
    SimHost::Scope sim;
    Host& host = Host::current();
    const AXUIElement window = sim->simAccessibility().addWindow(
        sim->desktop().launch(QStringLiteral("com.example.Notes"), QStringLiteral("Notes")).pid, Rect(0, 30, 300, 200));
    auto pass = [](EventTapProxy, EventType, Event& e) -> std::optional<Event> { return e; };
    const std::uint64_t keys = eventMaskBit(EventType::keyDown);
    auto activeTap = [&] {
        return host.eventSystem().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                            keys, pass);
    };
    auto listenTap = [&] {
        return host.eventSystem().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::listenOnly,
                                            keys, pass);
    };
    // Every request of the accessibility interface, with whether it answered apiDisabled.
    auto allDisabled = [&] {
        Accessibility& ax = host.accessibility();
        AXAnyValue value;
        bool settable = false;
        AXUIElement hit;
        std::uint32_t number = 0;
        const AXError answers[] = {
            ax.copyAttributeValue(window, QStringLiteral("AXTitle"), value),
            ax.copyAttributeValue(ax.systemWide(), QStringLiteral("AXFocusedApplication"), value),
            ax.copyParameterizedAttributeValue(window, QStringLiteral("AXStringForRange"), AXValue::range({0, 0}), value),
            ax.setAttributeValue(window, QStringLiteral("AXPosition"), AXValue::point({5, 40})),
            ax.isAttributeSettable(window, QStringLiteral("AXPosition"), settable),
            ax.performAction(window, QStringLiteral("AXRaise")),
            ax.elementAtPosition(ax.systemWide(), 10, 50, hit),
            ax.windowNumber(window, number),
        };
        return std::all_of(std::begin(answers), std::end(answers), [](AXError e) { return e == AXError::apiDisabled; });
    };
    auto managerOpens = [&] { return host.inputDevices().createManager()->open() == HIDReturn::success; };
    auto preflight = [&](const char* service) { return host.permissions().accessPreflight(QString::fromLatin1(service)); };

    SimPermissions& state = sim->simPermissions();
    state.setAccessibility(false);
    EXPECT_FALSE(activeTap());
    EXPECT_TRUE(listenTap());  // Input Monitoring alone lets a tap listen to keys
    EXPECT_TRUE(allDisabled());
    EXPECT_FALSE(host.permissions().isProcessTrusted());
    EXPECT_EQ(preflight("kTCCServiceAccessibility"), 1);

    state.setInputMonitoring(false);
    EXPECT_FALSE(listenTap());
    EXPECT_FALSE(managerOpens());
    EXPECT_EQ(preflight("kTCCServiceListenEvent"), 1);

    state.setAccessibility(true);
    state.setInputMonitoring(true);
    EXPECT_TRUE(activeTap());
    EXPECT_TRUE(managerOpens());
    AXAnyValue title;
    EXPECT_EQ(host.accessibility().copyAttributeValue(window, QStringLiteral("AXTitle"), title), AXError::success);

    state.setFullDiskAccess(false);
    state.setScreenRecording(false);
    EXPECT_EQ(preflight("kTCCServiceSystemPolicyAllFiles"), 1);
    EXPECT_EQ(preflight("kTCCServiceScreenCapture"), 1);
    state.setFullDiskAccess(true);
    EXPECT_EQ(preflight("kTCCServiceSystemPolicyAllFiles"), 0);
}

TEST(OperatingSystemVersion, ComparesPartByPart)
{
    EXPECT_TRUE((OperatingSystemVersion{15, 4, 0}).isAtLeast(15, 4));
    EXPECT_FALSE((OperatingSystemVersion{15, 3, 99}).isAtLeast(15, 4));
    EXPECT_TRUE((OperatingSystemVersion{26, 0, 0}).isAtLeast(15, 4));
    EXPECT_LT((OperatingSystemVersion{14, 9, 9}), (OperatingSystemVersion{15, 0, 0}));
}
