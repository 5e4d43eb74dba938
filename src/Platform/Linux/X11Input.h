#pragma once

#include "Base/Geometry.h"
#include "Platform/Event.h"

#include <functional>
#include <memory>

class X11Connection;

// Sends the events of the program's event stream to the X server through XTEST, so that what the
// program posts reaches the real front application: a Mac key code becomes the X key code of the
// same physical key, with the modifiers the event carries pressed before it and released after
// it (Command as Control, Option as Alt, Control as Super); a key the server's keyboard lacks is
// refused with a log line. Mouse events move the pointer to their place (top-left coordinates of
// the primary display, whose corner is at `origin` in the root window) and press or release the
// button there; scroll lines become wheel clicks. Called on the event stream's thread.
std::function<void(const Event&)> makeX11EventOutput(std::shared_ptr<X11Connection> connection,
                                                     std::function<Point()> origin = {});
