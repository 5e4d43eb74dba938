#pragma once

#include "Platform/HIDEventSystem.h"
#include "Platform/Linux/X11Connection.h"

#include <functional>
#include <memory>

// The mice of an X server as the HID event system's services, so that pointer acceleration acts on
// the real devices: every XInput 2 slave pointer but the XTEST one is a mouse, named by its device
// name, with the vendor and product numbers of its "Device Product ID" where the driver sets them.
//
// The pointer speed ("HIDMouseAcceleration", 16.16 fixed point) is the device's "libinput Accel
// Speed" where the libinput driver runs it (a speed s is log2(s) / 3, within -1 to 1), else the X
// server's own "Device Accel Constant Deceleration" (1 / s). Linear scaling
// ("HIDUseLinearScalingMouseAcceleration") is libinput's flat acceleration profile, else the core
// pointer control without acceleration (1/1). The system-wide values the client reports (speed 1,
// no linear scaling) stand for each device's own setting as the program found it: writing them
// puts back what the device had before the program first changed it, and a device the program has
// not changed reports them. A device with neither property takes no speed (its write fails).
//
// The wheel's direction (HIDService::naturalScrollingKey) is the device's "libinput Natural
// Scrolling Enabled", else the sign of evdev's "Evdev Scrolling Distance" (negative distances
// scroll the natural way); writing an invalid value puts back what the device had. A device with
// neither reports no direction.
std::shared_ptr<HIDEventSystemClient> makeX11PointerClient(std::function<X11Connection*()> connection);

// What the pointer client reads and writes of the X server: its pointing devices, their
// properties and the core pointer's control, as X11Connection has them (tests give one of their own).
class PointerDeviceProperties {
public:
    virtual ~PointerDeviceProperties() = default;
    virtual std::vector<X11Connection::PointerDevice> pointerDevices() const = 0;
    virtual std::optional<X11Connection::Property> deviceProperty(int device, const QByteArray& name,
                                                                  std::uint32_t maxItems) const = 0;
    virtual bool setDeviceProperty(int device, const QByteArray& name, X11Connection::Atom type, std::uint8_t format,
                                   const QByteArray& items) const = 0;
    virtual std::optional<X11Connection::PointerControl> pointerControl() const = 0;
    virtual bool setPointerControl(const X11Connection::PointerControl& control) const = 0;
};
// The same client over such devices (none while `devices` answers none).
std::shared_ptr<HIDEventSystemClient> makePointerClient(std::function<PointerDeviceProperties*()> devices);
