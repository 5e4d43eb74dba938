#pragma once

#include "Platform/Event.h"
#include "Shared/KeyStroke.h"

#include <functional>
#include <optional>

// The program's one way of making keyboard input of its own. Every event it builds carries the
// own-event marker in the source user-data field, so that the program's event tap lets it pass
// untouched.
namespace Synthetic {

// The own-event marker: the same constant wherever the program builds or recognises its events.
inline constexpr std::int64_t marker = 0x546F7672616E6521;  // "Tovrane!"

// The private event source whose user data is the marker, made once per host from its event system;
// empty when the system could not make one (events are then built without a source, and marked all the same).
const std::optional<EventSource>& source();

// Posts one key press (down, then up) at the location. An event that cannot be made is skipped.
void tap(const KeyStroke& stroke, EventTapLocation location);

// A marked key event for the stroke, not posted; with `original`, its autorepeat, keyboard type,
// timestamp and Caps Lock are carried over. Nothing when the event cannot be made.
std::optional<Event> keyEvent(const KeyStroke& stroke, bool down, const Event* original = nullptr);

// Runs `work` once, as soon as Shift, Control, Option and Command are all released or `timeout`
// seconds have passed, whichever comes first. When nothing is held it runs before this returns;
// otherwise it is checked again every 0.02 s on the main queue (on the host scheduler).
void afterModifiersReleased(double timeout, std::function<void()> work);

}  // namespace Synthetic
