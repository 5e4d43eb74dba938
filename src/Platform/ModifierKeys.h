#pragma once

#include "Platform/EventFlags.h"

// Which modifier keys the user holds at this moment, as the keyboard reports them (not as any
// event stream has made them), in the Mac's event flags.
class ModifierKeys {
public:
    // The installed host's, as Host::current().modifierKeys() is, for code that uses this facility only.
    static ModifierKeys& current();

    virtual ~ModifierKeys();
    virtual EventFlags currentFlags() const = 0;
    bool isOptionHeld() const { return (currentFlags() & EventFlag::option) != 0; }
};
