// The program's own ⌘V on its way to the X server while a terminal is in front: it leaves as the
// terminal's paste key, after the primary selection was filled where the terminal reads it; every
// other key, and every key for an application that is no terminal, leaves as it was.
#include "Platform/Linux/TerminalPasteKeys.h"
#include "Platform/Linux/TerminalPasteOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace TerminalPasteOutputTestsFixtures {

Event keyEvent(EventType type, std::uint16_t key, EventFlags flags)
{
    Event event(type);
    event.setIntegerValueField(EventField::keyboardEventKeycode, key);
    event.setFlags(flags);
    return event;
}

struct Sent {
    EventType type;
    std::uint16_t key;
    EventFlags modifiers;
    bool operator==(const Sent&) const = default;
};

}  // namespace TerminalPasteOutputTestsFixtures

using namespace TerminalPasteOutputTestsFixtures;

TEST(TerminalPasteOutput, CommandVBecomesTheFrontTerminalsPasteKey)
{
    constexpr std::uint16_t v = 9, insert = 114, c = 8;
    struct Case {
        const char* name;
        QString windowClass;
        std::vector<Event> posted;
        std::vector<Sent> sent;  // after the main thread's turn
        bool primaryFilled;
    };
    const EventFlags command = EventFlag::command;
    const std::vector<Case> cases{
        {"xterm: Shift+Insert after the primary selection",
         QStringLiteral("XTerm"),
         {keyEvent(EventType::keyDown, v, command), keyEvent(EventType::keyUp, v, command)},
         {{EventType::keyDown, insert, EventFlag::shift}, {EventType::keyUp, insert, EventFlag::shift}},
         true},
        {"a Control+Shift+V terminal",
         QStringLiteral("kitty"),
         {keyEvent(EventType::keyDown, v, command), keyEvent(EventType::keyUp, v, command)},
         {{EventType::keyDown, v, command | EventFlag::shift}, {EventType::keyUp, v, command | EventFlag::shift}},
         false},
        {"no terminal",
         QStringLiteral("Gedit"),
         {keyEvent(EventType::keyDown, v, command), keyEvent(EventType::keyUp, v, command)},
         {{EventType::keyDown, v, command}, {EventType::keyUp, v, command}},
         false},
        {"xterm: ⌘⇧V and ⌘C stay",
         QStringLiteral("XTerm"),
         {keyEvent(EventType::keyDown, v, command | EventFlag::shift), keyEvent(EventType::keyUp, v, command | EventFlag::shift),
          keyEvent(EventType::keyDown, c, command), keyEvent(EventType::keyUp, c, command)},
         {{EventType::keyDown, v, command | EventFlag::shift},
          {EventType::keyUp, v, command | EventFlag::shift},
          {EventType::keyDown, c, command},
          {EventType::keyUp, c, command}},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Sent> sent;
        std::vector<std::function<void()>> mainThread;
        bool primaryFilled = false;
        bool primaryBeforeKeys = true;
        TerminalPasteOutput::Environment environment;
        environment.frontPasteKeys = [&] { return TerminalPasteKeys::forWindowClass(k.windowClass.toLower(), k.windowClass); };
        environment.onMain = [&](std::function<void()> work) { mainThread.push_back(std::move(work)); };
        environment.fillPrimarySelection = [&] {
            primaryFilled = true;
            primaryBeforeKeys = sent.empty();
        };
        auto output = TerminalPasteOutput::wrap(
            [&](const Event& e) {
                sent.push_back({e.type(), e.keyCode(), e.flags() & EventFlag::modifierKeys});
            },
            std::move(environment));
        for (const Event& e : k.posted) output(e);
        for (auto& work : mainThread) work();
        EXPECT_EQ(sent, k.sent);
        EXPECT_EQ(primaryFilled, k.primaryFilled);
        EXPECT_TRUE(primaryBeforeKeys);
    }
}
