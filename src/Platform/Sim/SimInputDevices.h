#pragma once

#include "Platform/InputDevices.h"

class SimPermissions;

// The simulated machine's keyboards, mice and other HID devices. Tests plug devices in and out and
// make them produce input; managers that the program opened report that on their queues. Opening a
// manager follows Input Monitoring in the world's permission state.
class SimInputDevices final : public InputDevices {
public:
    struct Device {
        std::uint32_t usagePage = 1;  // primary usage of the device
        std::uint32_t usage = 6;
        QVariant product;  // "Product": the name, or invalid when the device has none
        QVariant vendorID;
        QVariant productID;
    };

    explicit SimInputDevices(const SimPermissions& permissions);
    ~SimInputDevices() override;

    std::unique_ptr<HIDManager> createManager() override;

    // --- Scripting the simulated world ---
    HIDDeviceRef connect(Device device);
    void disconnect(HIDDeviceRef device);
    // The device reports a value of one of its elements (a key, a button, the wheel, an axis).
    void input(HIDDeviceRef device, std::uint32_t usagePage, std::uint32_t usage, std::int64_t value = 1);
    // The connected devices, in the order they were connected.
    std::vector<std::pair<HIDDeviceRef, Device>> connectedDevices() const;
    // Managers currently open.
    int openManagers() const;
    // Managers released while still open with callbacks registered (their reports would reach a
    // context that no longer exists).
    int releasedWhileOpen() const;

    struct Core;

private:
    std::shared_ptr<Core> d;
};
