#include "Shared/Config/WinModifiers.h"

namespace {

struct ModifierPlace {
    std::int64_t windowsBit;
    EventFlags onWindowsLayout;
    EventFlags onMacLayout;
};

constexpr ModifierPlace modifierPlaces[] = {
    {WinModifiers::ctrl, EventFlag::control, EventFlag::control},
    {WinModifiers::alt, EventFlag::option, EventFlag::command},
    {WinModifiers::win, EventFlag::command, EventFlag::option},
    {WinModifiers::shift, EventFlag::shift, EventFlag::shift},
};

EventFlags placeOn(const ModifierPlace& place, KeyboardLayoutKind layout)
{
    return layout == KeyboardLayoutKind::mac ? place.onMacLayout : place.onWindowsLayout;
}

}  // namespace

EventFlags SideButtons::flags(std::int64_t modifiers, KeyboardLayoutKind layout)
{
    EventFlags result = 0;
    for (const auto& place : modifierPlaces)
        if (modifiers & place.windowsBit) result |= placeOn(place, layout);
    return result;
}

std::int64_t SideButtons::modifiers(EventFlags flags, KeyboardLayoutKind layout)
{
    std::int64_t result = 0;
    for (const auto& place : modifierPlaces)
        if (flags & placeOn(place, layout)) result |= place.windowsBit;
    return result;
}
