#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class SerialQueue;

// The HID system as the program reaches it: a manager that selects devices and input elements by
// usage page and usage, reports devices as they match and go away, and reports input values of the
// selected elements. Opening a manager needs the Input Monitoring permission.

// A matching dictionary: "DeviceUsagePage"/"DeviceUsage" select devices, "UsagePage"/"Usage" input
// elements. A device or element matches a list when it matches every key of one dictionary.
using HIDMatching = std::map<QString, std::int64_t>;

// A connected HID device, as an opaque reference (stable while it stays connected).
using HIDDeviceRef = std::uint64_t;

struct HIDValue {
    HIDDeviceRef device = 0;
    std::uint32_t usagePage = 0;
    std::uint32_t usage = 0;
    std::int64_t value = 0;
};

namespace HIDReturn {
inline constexpr int success = 0;
inline constexpr int notPermitted = int(0xE00002E2u);
}  // namespace HIDReturn

class HIDManager {
public:
    struct Callbacks {
        std::function<void(HIDDeviceRef)> matched;
        std::function<void(HIDDeviceRef)> removed;
        std::function<void(const HIDValue&)> input;
    };

    virtual ~HIDManager() = default;
    virtual void setDeviceMatching(std::vector<HIDMatching> matching) = 0;
    virtual void setInputValueMatching(std::vector<HIDMatching> matching) = 0;
    // The callbacks run on the queue the manager is scheduled on. Unregistering on that queue
    // guarantees that none runs afterwards.
    virtual void registerCallbacks(Callbacks callbacks) = 0;
    virtual void unregisterCallbacks() = 0;
    virtual void schedule(SerialQueue& queue) = 0;
    virtual void unschedule() = 0;
    // Opens the manager: every device that matches is then reported. Returns HIDReturn::success or
    // the system's error code.
    virtual int open() = 0;
    virtual void close() = 0;
    // A device property ("Product", "VendorID", "ProductID", …) as the device reports it: a
    // string, a number, or invalid when the device has none.
    virtual QVariant deviceProperty(HIDDeviceRef device, const QString& key) const = 0;
};

class InputDevices {
public:
    // The installed host's, as Host::current().inputDevices() is, for code that uses this facility only.
    static InputDevices& current();

    virtual ~InputDevices() = default;
    virtual std::unique_ptr<HIDManager> createManager() = 0;
};
