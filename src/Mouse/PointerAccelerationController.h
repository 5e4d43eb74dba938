#pragma once

#include "Platform/PrivateFunctions.h"
#include "Shared/Config/MouseConfig.h"

#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class HIDEventSystemClient;
class HIDService;

// Switches pointer acceleration off and sets a fixed speed per mouse through the HID event system,
// and the wheel's Windows direction on a mouse that keeps a direction of its own (Linux), leaving
// trackpads alone; puts the system-wide values (and each mouse's own direction) back for every
// other mouse, for every mouse while the feature is off, and at the end. Main thread only.
class PointerAccelerationController {
public:
    PointerAccelerationController();

    // "HIDMouseAcceleration" (16.16 fixed point) and "HIDUseLinearScalingMouseAcceleration".
    static const QString& speedKey();
    static const QString& linearKey();
    // "IOHIDEventSystemClientCreate" in the IOKit framework, looked up once per host.
    static std::optional<PrivateFunctions::IOHIDEventSystemClientCreate> createClientFn();

    // The full client, else (logged) the public simple client, whose writes may fail.
    static std::shared_ptr<HIDEventSystemClient> makeClient();

    // The client's mice that are not trackpads, in the client's order.
    std::vector<std::shared_ptr<HIDService>> mouseServices() const;
    // "<vendor>:<product>:<name>", as the mouse's InputDevice key.
    static QString deviceKey(const HIDService& service);
    std::optional<double> systemSpeed() const;
    bool systemLinear() const;
    void apply(const MouseConfig& config);
    void restore();
    // Each mouse's speed as its service reports it now, by device key (the later of equal keys).
    std::map<QString, double> currentSpeeds() const;
    // A failed write is logged once per device key and property.
    void report(bool ok, const QString& key, const QString& property);
    // The device keys of the mice for which a write failed, sorted.
    std::vector<QString> refusedDevices() const;
    // The device keys of the mice that report no wheel direction of their own, sorted.
    std::vector<QString> directionlessDevices() const;

    // The property value of a speed: not finite or not above 0 gives 0; at most 100; × 65536,
    // rounded half away from zero.
    static std::int32_t speedValue(double speed);
    // The 32-bit integer value of a number property: integers saturate, reals are cut toward zero
    // and saturate; nothing for what is not a number (NaN included).
    static std::optional<std::int32_t> int32Value(const QVariant& value);

    std::shared_ptr<HIDEventSystemClient> client;
    QSet<QString> failedKeys;

private:
    void writeSpeed(HIDService& service, const QString& key, double speed);
    void writeLinear(HIDService& service, const QString& key, bool wanted);
    // The wheel's direction where the device keeps one: the Windows one, or the device's own.
    void writeDirection(HIDService& service, const QString& key, bool windows);
};
