#pragma once

#include "Base/Locked.h"
#include "Platform/InputDevices.h"
#include "Shared/InputDevice.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class SerialQueue;

// Watches the keyboards or the mice through the HID system: which are connected, and which one
// produced input last. Started and stopped on one queue (the event-tap thread), where its device
// callbacks run; activeDevice can be read from any thread; onDevicesChanged runs on the main thread.
// Destroying a monitor cuts its callbacks off at once (waiting only for one already running), so no
// callback reaches it afterwards, then closes the HID manager on its queue; that queue must
// therefore outlive a monitor that was started on it and not stopped.
class InputDeviceMonitor {
public:
    using DevicesChanged = std::function<void(const std::vector<InputDevice>& devices, const std::set<QString>& seen)>;

    static std::unique_ptr<InputDeviceMonitor> keyboards();
    static std::unique_ptr<InputDeviceMonitor> mice();

    ~InputDeviceMonitor();
    InputDeviceMonitor(const InputDeviceMonitor&) = delete;
    InputDeviceMonitor& operator=(const InputDeviceMonitor&) = delete;

    // Set on the main thread before the monitor is started.
    DevicesChanged onDevicesChanged;

    // Opens the HID manager on `queue` (called on that queue). Does nothing while open.
    void start(SerialQueue& queue);
    // Closes it (called on the same queue). Keys already seen stay seen.
    void stop(SerialQueue& queue);

    // The device in use: the only connected one, else the one that produced input last.
    std::optional<InputDevice> activeDevice() const;

    static bool isTrackpad(const QString& name);
    static InputDevice describe(const HIDManager& manager, HIDDeviceRef device);

    const QString label;

private:
    InputDeviceMonitor(QString label, std::vector<HIDMatching> deviceMatching, std::vector<HIDMatching> inputMatching,
                       std::function<bool(const InputDevice&)> include);

    void configure();
    void added(HIDDeviceRef device);
    void removed(HIDDeviceRef device);
    void input(const HIDValue& value);
    void updateSingleDevice();
    void notify();

    // What the device callbacks reach the monitor through; the destructor empties it.
    struct Guard {
        explicit Guard(InputDeviceMonitor* m) : monitor(m) { }
        std::recursive_mutex mutex;
        InputDeviceMonitor* monitor;
    };

    std::unique_ptr<HIDManager> m_manager;
    std::shared_ptr<Guard> m_guard;
    const std::vector<HIDMatching> m_deviceMatching;
    const std::vector<HIDMatching> m_inputMatching;
    const std::function<bool(const InputDevice&)> m_include;

    // Touched only on the queue the monitor runs on.
    std::map<HIDDeviceRef, InputDevice> m_devices;
    std::optional<HIDDeviceRef> m_lastInputDevice;
    std::set<QString> m_seenInput;
    bool m_configured = false;
    bool m_opened = false;
    std::atomic<SerialQueue*> m_queue{nullptr};  // the queue it was last started on

    Locked<std::optional<InputDevice>> m_lastActive;
    Locked<std::optional<InputDevice>> m_singleDevice;
};
