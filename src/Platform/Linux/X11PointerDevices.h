#pragma once

#include "Platform/HIDEventSystem.h"

#include <functional>
#include <memory>

class X11Connection;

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
std::shared_ptr<HIDEventSystemClient> makeX11PointerClient(std::function<X11Connection*()> connection);
