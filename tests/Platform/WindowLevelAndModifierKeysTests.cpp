#include "Platform/Host.h"
#include "Platform/Linux/LinuxFacilities.h"
#include "Platform/ModifierKeys.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/WindowLevel.h"
#include "Platform/WindowServer.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace level_tests {

// The layer at which the simulated window server lists one of the program's windows.
std::optional<int> listedLayer(SimHost& host, const QWindow& window)
{
    const auto number = host.simWindows().windowNumber(window);
    if (!number) return std::nullopt;
    for (const WindowServer::WindowInfo& info : host.simWindows().onScreenWindows())
        if (info.number == std::uint32_t(*number)) return info.layer;
    return std::nullopt;
}

}  // namespace level_tests

using namespace level_tests;

TEST(WindowLevel, AnOwnWindowIsListedAtTheLevelItStatesAndKeptAboveNormalWindows)
{
    SimHost::Scope sim;
    struct Case {
        std::optional<int> stated;
        Qt::WindowFlags flags;
        int listed;
        bool onTop;
    };
    const Case cases[] = {
        {WindowLevel::popUpMenu, Qt::Tool | Qt::FramelessWindowHint, 101, true},
        {WindowLevel::floating, Qt::Window, 3, true},
        {WindowLevel::normal, Qt::Window | Qt::WindowStaysOnTopHint, 0, false},
        {std::nullopt, Qt::Window | Qt::WindowStaysOnTopHint, 3, true},
        {std::nullopt, Qt::Window, 0, false},
    };
    for (const Case& c : cases) {
        QWindow window;
        window.setFlags(c.flags);
        window.resize(100, 80);
        if (c.stated) WindowLevel::set(window, *c.stated);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(WindowLevel::of(window), c.stated);
        EXPECT_EQ(listedLayer(sim.host(), window), c.listed);
        EXPECT_EQ(bool(window.flags() & Qt::WindowStaysOnTopHint), c.onTop);
    }
}

TEST(ModifierKeys, TheSimulatedKeyboardAnswersWhatIsHeldNow)
{
    SimHost::Scope sim;
    ModifierKeys& keys = sim->host().modifierKeys();
    EXPECT_FALSE(keys.isOptionHeld());
    sim->events().press(58);  // left Option
    EXPECT_TRUE(keys.isOptionHeld());
    sim->events().press(56);  // left Shift
    EXPECT_EQ(keys.currentFlags() & EventFlag::modifierKeys, EventFlag::option | EventFlag::shift);
    sim->events().release(58);
    sim->events().release(56);
    EXPECT_FALSE(keys.isOptionHeld());
}

TEST(ModifierKeys, OnLinuxAltIsOptionAndCtrlIsCommand)
{
    SimHost::Scope sim;
    const std::unique_ptr<ModifierKeys> keys = makeLinuxModifierKeys();
    QWindow window;
    window.resize(100, 80);
    window.show();
    QCoreApplication::processEvents();
    QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(keys->isOptionHeld());
    QTest::keyPress(&window, Qt::Key_Control, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(keys->currentFlags() & EventFlag::modifierKeys, EventFlag::option | EventFlag::command);
    QTest::keyRelease(&window, Qt::Key_Control, Qt::AltModifier);
    QTest::keyRelease(&window, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(keys->isOptionHeld());
}
