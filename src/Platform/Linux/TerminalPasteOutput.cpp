#include "Platform/Linux/TerminalPasteOutput.h"
#include "Platform/Workspace.h"

#include <atomic>
#include <memory>

namespace TerminalPasteOutput {

namespace {

constexpr std::uint16_t keyV = 9;

bool isCommandV(const Event& event)
{
    return event.keyCode() == keyV && (event.flags() & EventFlag::modifierKeys) == EventFlag::command;
}

}  // namespace

Output wrap(Output output, Environment environment)
{
    // Whether the down of a ⌘V was held back, so that its up is held back too.
    auto heldBack = std::make_shared<std::atomic<bool>>(false);
    return [output = std::move(output), environment = std::move(environment), heldBack](const Event& event) {
        const bool key = event.type() == EventType::keyDown || event.type() == EventType::keyUp;
        if (key && event.type() == EventType::keyUp && event.keyCode() == keyV && heldBack->exchange(false)) return;
        if (!key || event.type() != EventType::keyDown || !isCommandV(event)) return output(event);
        const Workspace::PasteKeys keys = environment.frontPasteKeys();
        if (keys == Workspace::PasteKeys{}) return output(event);
        heldBack->store(true);
        environment.onMain([output, environment, keys, event] {
            if (keys.readsPrimarySelection) environment.fillPrimarySelection();
            Event down = event;
            down.setIntegerValueField(EventField::keyboardEventKeycode, keys.keyCode);
            down.setIntegerValueField(EventField::keyboardEventAutorepeat, 0);
            down.setFlags((event.flags() & ~EventFlag::modifierKeys) | keys.flags);
            Event up = down;
            up.setType(EventType::keyUp);
            output(down);
            output(up);
        });
    };
}

}  // namespace TerminalPasteOutput
