#include "Window/SnapAssistModel.h"

bool SnapAssistModel::handleKey(std::uint16_t keyCode, EventFlags flags)
{
    if (candidates.value().empty()) return false;
    if (flags & (EventFlag::control | EventFlag::option | EventFlag::command)) return false;
    const bool shift = flags & EventFlag::shift;
    if (keyCode == tabKey) {
        move(shift ? -1 : 1);
        return true;
    }
    if (shift) return false;
    switch (keyCode) {
    case returnKey:
    case keypadEnterKey: {
        const auto& list = candidates.value();
        const int index = selection.value();
        if (index >= 0 && index < int(list.size())) {
            const Candidate chosen = list[std::size_t(index)];  // the callback may empty the list
            onChoose(chosen);
        }
        return true;
    }
    case escapeKey: onCancel(); return true;
    case leftArrowKey: move(-1); return true;
    case rightArrowKey: move(1); return true;
    case downArrowKey: move(columns); return true;
    case upArrowKey: move(-columns); return true;
    default: return false;
    }
}

void SnapAssistModel::move(int step)
{
    const int next = selection.value() + step;
    if (next >= 0 && next < int(candidates.value().size())) selection = next;
}
