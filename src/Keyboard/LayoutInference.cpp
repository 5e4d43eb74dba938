#include "Keyboard/LayoutInference.h"

namespace LayoutKeys {
constexpr std::uint16_t s = 1, v = 9, e = 14, l = 37, tab = 48, f4 = 118;
}  // namespace LayoutKeys

void LayoutInference::clear()
{
    pendingLayout.reset();
    pendingDevice.reset();
    pendingCount = 0;
}

std::optional<KeyboardLayoutKind> LayoutInference::observe(std::uint16_t keyCode, EventFlags flags, KeyboardLayoutKind current,
                                                           const std::optional<QString>& device)
{
    using namespace LayoutKeys;
    const EventFlags held = flags & EventFlag::modifierKeys;
    const EventFlags heldButShift = held & ~EventFlag::shift;
    std::optional<KeyboardLayoutKind> observed;
    bool immediate = false;
    if (keyCode == s || keyCode == v || keyCode == e || keyCode == l) {
        if (held == EventFlag::option) observed = KeyboardLayoutKind::mac;
    } else if (keyCode == tab) {
        if (heldButShift == EventFlag::option)
            observed = KeyboardLayoutKind::windows;
        else if (heldButShift == EventFlag::command)
            observed = KeyboardLayoutKind::mac;
    } else if (keyCode == f4) {
        immediate = true;
        if (held == EventFlag::option)
            observed = KeyboardLayoutKind::windows;
        else if (held == EventFlag::command)
            observed = KeyboardLayoutKind::mac;
    }
    if (!observed) return std::nullopt;
    if (*observed == current || immediate) {
        clear();
        return *observed == current ? std::nullopt : observed;
    }
    if (pendingDevice != device || pendingLayout != observed) {
        pendingDevice = device;
        pendingLayout = observed;
        pendingCount = 0;
    }
    if (++pendingCount < 2) return std::nullopt;
    clear();
    return observed;
}
