#pragma once

#include "Base/Geometry.h"
#include "Base/ObserverList.h"
#include "Platform/Event.h"
#include "Platform/InputDevices.h"
#include "Platform/RawInput.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one place where the program reads real keyboard and pointer input on X11, over an X
// connection of its own:
// - XInput 2 raw events of every master device (key presses and releases, button presses and
//   releases, wheel clicks), selected on the root window, become the program's `Event`s: the Mac key
//   code of the same physical key as a Mac reads a PC keyboard on the Windows layout (Control is
//   Control, Super is Command, Alt is Option), flags-changed events for modifier keys, flags from the
//   modifier keys held, the pointer location (top-left coordinates of the primary display; for a
//   button, where the pointer was when it changed, though the tap reads it after later moves). They
//   reach the sink marked as already delivered: the application under them has them already. A left
//   press names the managed window under the pointer (EventField::windowUnderPointer). While the
//   left button is held, raw motion reaches the observers (not the sink) as left-mouse-dragged
//   events, one for each burst of motion, at the pointer's place asked with one round trip. Raw
//   events reach a client that announced XInput 2.2 even while the window manager holds the
//   pointer grab of a title-bar move. The observers' events carry the host's up-time at receipt.
// - Claimed key combinations and buttons are taken with synchronous passive grabs on the root
//   window (once for each combination of Caps Lock and Num Lock). A grabbed press reaches the sink
//   held: the keyboard or pointer stays frozen until the sink answers, at most `answerTimeout`, and
//   is then replayed to its application unchanged (ReplayKeyboard / ReplayPointer) or kept from it
//   (AsyncKeyboard / AsyncPointer). No answer in time, no sink, or a failing sink: replayed.
// - A claimed press that the grab never brings (its release comes first) went to another client
//   that held the keyboard: a window manager that keeps the bare Super key for itself takes every
//   Super combination that way. The combination is logged once and answers
//   claimTakenByAnotherClient. Such a grab of Super alone is looked for when a claim holds a Super
//   combination (logged once) and answers commandKeyHeldByAnotherProgram.
// - The program's own XTEST input (told through ownInputSent) is recognised when its raw events
//   come back and dropped, so what the program posts never re-enters.
// - The slave keyboards and pointers of the XInput 2 device list, kept current from hierarchy
//   changes, answer the HID manager facility (makeInputDevices).
class X11EventTap final : public RawInput {
public:
    // Connects to `displayName`; none when no server answers or it lacks XInput 2.2. `origin` is the
    // primary display's top-left corner in root coordinates.
    static std::unique_ptr<X11EventTap> open(const QString& displayName, std::function<Point()> origin = {});
    // The same in two steps: `connect` makes the connection and reads the server's first answers
    // (any thread, nothing reads events yet: they wait in the connection); `open` starts reading
    // them. A failed connect opens none.
    struct Core;
    struct Connected {
        std::shared_ptr<Core> core;
    };
    static Connected connect(const QString& displayName);
    static std::unique_ptr<X11EventTap> open(Connected connected, std::function<Point()> origin = {});
    ~X11EventTap() override;
    X11EventTap(const X11EventTap&) = delete;
    X11EventTap& operator=(const X11EventTap&) = delete;

    static constexpr std::chrono::milliseconds answerTimeout{100};

    // Where the events go, called on the tap's own thread in the order they happened. `answer` takes
    // what became of the event (itself unchanged: pass it on; anything else: keep it from its
    // application); for an event already delivered it does nothing. May be called on any thread.
    using Answer = std::function<void(std::optional<Event>)>;
    using Sink = std::function<void(const Event& event, Answer answer)>;
    void setSink(Sink sink);

    Subscription addObserver(Observer observer) override;
    std::unique_ptr<Claim> claim(std::vector<KeyCombination> keys, std::vector<std::int64_t> buttons = {}) override;
    bool holdsEveryEvent() const override { return false; }
    bool claimTakenByAnotherClient(const KeyCombination& key) const override;
    bool commandKeyHeldByAnotherProgram() const override;

    // The pointer now: where it is, whether the left button is held, the modifiers held (one round
    // trip, bounded); none when the server does not answer. Any thread.
    struct PointerState {
        Point location;
        bool leftPressed = false;
        EventFlags flags = 0;
    };
    std::optional<PointerState> pointerState() const;
    // Whether another client holds an active grab of the pointer (a window manager moving a window
    // until it has handled the release). Asked by trying a grab of our own, let go at once.
    bool pointerGrabbedByAnotherClient() const;

    // Told before the program sends a key or button through XTEST (the X event type and detail).
    void ownInputSent(std::uint8_t type, std::uint8_t detail);

    // A slave keyboard or pointer of the device list.
    struct Device {
        int id = 0;
        QString name;
        bool keyboard = false;
        // A device of the server's own that programs send input through (XTEST), not one a
        // person holds.
        bool virtualDevice = false;
        std::optional<std::int64_t> vendorID, productID;
        bool operator==(const Device&) const = default;
    };
    std::vector<Device> devices() const;
    // Called on the tap's thread with each device added to or removed from the list.
    using DeviceObserver = std::function<void(const Device& device, bool added)>;
    [[nodiscard]] Subscription addDeviceObserver(DeviceObserver observer);
    // The HID manager facility over the device list (keyboards usage page 1 usage 6, pointers 1/2).
    std::unique_ptr<InputDevices> makeInputDevices();

private:
    explicit X11EventTap(std::shared_ptr<Core> core);
    std::shared_ptr<Core> d;
};
