#pragma once

#include "Base/ObserverList.h"
#include "Platform/EventFlags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Event;

// Input as the window system delivers it, for a window system whose taps see every key and button
// without holding them (X11): observers of the raw key, button and scroll events, and claims that
// make the taps' answer count for the key combinations and buttons the program acts on (a claimed
// press is held until the taps have answered, then passed on unchanged or swallowed). Where the taps
// already hold every event (the simulated desktop) a claim holds everything it asks for.
class RawInput {
public:
    // The installed host's, as Host::current().rawInput() is, for code that uses this facility only.
    static RawInput& current();

    // A key and the modifiers held with it: a Mac key code and the event flags of Shift, Control,
    // Option and Command (other bits are ignored).
    struct KeyCombination {
        std::uint16_t keyCode = 0;
        EventFlags flags = 0;
        bool operator==(const KeyCombination&) const = default;
        auto operator<=>(const KeyCombination&) const = default;
    };

    // Holds its combinations and buttons while it lives; destroying it releases them.
    class Claim {
    public:
        virtual ~Claim() = default;
        // What this claim holds: the combinations and buttons it asked for that no other program
        // holds already.
        virtual std::vector<KeyCombination> heldKeys() const = 0;
        virtual std::vector<std::int64_t> heldButtons() const = 0;
    };

    virtual ~RawInput() = default;

    // Called on the main thread with each key, modifier, button or scroll event the user makes (not
    // the program's own posts), with the pointer location and the modifier flags.
    using Observer = std::function<void(const Event&)>;
    [[nodiscard]] virtual Subscription addObserver(Observer observer) = 0;

    // Claims key combinations and mouse buttons (Mac button numbers: 3 back, 4 forward). Main thread.
    virtual std::unique_ptr<Claim> claim(std::vector<KeyCombination> keys, std::vector<std::int64_t> buttons = {}) = 0;

    // Whether the taps hold every key and wheel event, so that the program can change what other
    // applications receive (the simulated desktop); false where only what is claimed is held and the
    // wheel is seen, never rewritten (X11).
    virtual bool holdsEveryEvent() const { return true; }

    // Whether a press of this claimed combination, since the program started, went to another
    // program that held the whole keyboard at the time (a window manager that keeps the bare Super
    // key for itself, a program that holds the keyboard), so that the claim never saw it. Any thread.
    virtual bool claimTakenByAnotherClient(const KeyCombination&) const { return false; }

    // Whether another program holds the Command key alone (on X11 the Super key, where the desktop
    // opens its overview on Super), so that no Command combination the user presses reaches the
    // program. Main thread.
    virtual bool commandKeyHeldByAnotherProgram() const { return false; }
};
