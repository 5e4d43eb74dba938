#pragma once

#include "Platform/HIDEventSystem.h"
#include "Platform/InputDevices.h"

#include <functional>
#include <memory>
#include <optional>

class SimInputDevices;
class SimPreferenceDomains;

// The simulated HID event system over the same devices as SimInputDevices: every connected device
// is a service, in connection order, with its "Product", "VendorID" and "ProductID"; a mouse
// conforms to (1, 2) and (1, 1) and holds "HIDMouseAcceleration" (starting at the system-wide speed)
// and "HIDUseLinearScalingMouseAcceleration" (absent at first). The values belong to the HID system,
// so they outlive every client. The simple client's writes are refused; the full client (made by the
// private creation function) writes unless the script refuses one device's property.
//
// The system-wide tracking speed and linear switch are kept as a Mac keeps them: as the client's own
// properties and in the global preference domain.
class SimHIDEventSystem final : public HIDEventSystem {
public:
    SimHIDEventSystem(SimInputDevices& devices, SimPreferenceDomains& preferences);
    ~SimHIDEventSystem() override;

    std::shared_ptr<HIDEventSystemClient> createSimpleClient() override;
    // The full client, or nothing when the script makes its creation fail.
    std::shared_ptr<HIDEventSystemClient> createFullClient();
    // Where full clients of real devices come from: createFullClient() gives one in place of the
    // simulated one whenever it answers with one.
    void setFullClient(std::function<std::shared_ptr<HIDEventSystemClient>()> make);

    // --- Scripting the simulated world ---

    // Sets (or with nothing removes) the system-wide speed (pointer speed, 16.16 in the client) and
    // linear switch, both in the client and in the global domain.
    void setSystemSpeed(std::optional<double> speed);
    void setSystemLinear(std::optional<bool> linear);
    // One of the client's own properties alone (an invalid value removes it).
    void setClientProperty(const QString& key, const QVariant& value);
    // A device's property as the system holds it, and giving it any value (an invalid one removes it).
    QVariant property(HIDDeviceRef device, const QString& key) const;
    void setProperty(HIDDeviceRef device, const QString& key, const QVariant& value);
    // Refuses the full client's writes of one device's property.
    void refuseWrites(HIDDeviceRef device, const QString& key, bool refuse = true);
    void setFullClientFails(bool fails);
    // Successful property writes so far, of any client.
    int writes() const;

    struct State;

private:
    std::shared_ptr<State> d;
    std::function<std::shared_ptr<HIDEventSystemClient>()> m_realClient;  // set before use
};
