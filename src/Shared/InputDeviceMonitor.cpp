#include "Shared/InputDeviceMonitor.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"
#include "Platform/InputDevices.h"
#include "Shared/Localization.h"

#include <algorithm>

namespace {

int integerProperty(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return int(value.toLongLong());
    default: return 0;
    }
}

}  // namespace

InputDeviceMonitor::InputDeviceMonitor(QString label, std::vector<HIDMatching> deviceMatching,
                                       std::vector<HIDMatching> inputMatching, std::function<bool(const InputDevice&)> include)
    : label(std::move(label)), m_manager(InputDevices::current().createManager()), m_guard(std::make_shared<Guard>(this)),
      m_deviceMatching(std::move(deviceMatching)), m_inputMatching(std::move(inputMatching)), m_include(std::move(include))
{
}

std::unique_ptr<InputDeviceMonitor> InputDeviceMonitor::keyboards()
{
    using M = HIDMatching;
    return std::unique_ptr<InputDeviceMonitor>(
        new InputDeviceMonitor(QStringLiteral("键盘"),
                               {M{{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 6}},
                                M{{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 7}}},
                               {M{{QStringLiteral("UsagePage"), 7}}}, [](const InputDevice&) { return true; }));
}

std::unique_ptr<InputDeviceMonitor> InputDeviceMonitor::mice()
{
    using M = HIDMatching;
    return std::unique_ptr<InputDeviceMonitor>(new InputDeviceMonitor(
        QStringLiteral("鼠标"),
        {M{{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 2}},
         M{{QStringLiteral("DeviceUsagePage"), 1}, {QStringLiteral("DeviceUsage"), 1}}},
        {M{{QStringLiteral("UsagePage"), 1}, {QStringLiteral("Usage"), 56}},
         M{{QStringLiteral("UsagePage"), 12}, {QStringLiteral("Usage"), 568}}, M{{QStringLiteral("UsagePage"), 9}}},
        [](const InputDevice& device) { return !isTrackpad(device.name); }));
}

InputDeviceMonitor::~InputDeviceMonitor()
{
    // The callbacks reach this monitor through the guard: close it first (a callback running now
    // finishes before that), so that none reaches the monitor afterwards.
    {
        std::lock_guard guard(m_guard->mutex);
        m_guard->monitor = nullptr;
    }
    SerialQueue* queue = m_queue.load();
    if (!queue) return;
    // Then the manager is closed on the queue it reports on; should that queue be stuck, it is
    // closed there later, holding nothing of the monitor.
    std::shared_ptr<HIDManager> manager = std::move(m_manager);
    auto close = [manager] {
        manager->unregisterCallbacks();
        manager->unschedule();
        manager->close();
    };
    if (!queue->sync(close, std::chrono::seconds(5))) queue->async(close);
}

bool InputDeviceMonitor::isTrackpad(const QString& name)
{
    const QString lower = name.toLower();
    return lower.contains(QStringLiteral("trackpad")) || lower.contains(QStringLiteral("触控板"));
}

InputDevice InputDeviceMonitor::describe(const HIDManager& manager, HIDDeviceRef device)
{
    InputDevice d;
    const QVariant product = manager.deviceProperty(device, QStringLiteral("Product"));
    QString namePart;
    if (product.typeId() == QMetaType::QString) {
        d.name = product.toString();
        namePart = d.name;
    } else {
        d.name = L("未知设备");
        namePart = QStringLiteral("unknown");
    }
    d.vendorID = integerProperty(manager.deviceProperty(device, QStringLiteral("VendorID")));
    d.productID = integerProperty(manager.deviceProperty(device, QStringLiteral("ProductID")));
    d.key = QStringLiteral("%1:%2:%3").arg(d.vendorID).arg(d.productID).arg(namePart);
    return d;
}

void InputDeviceMonitor::configure()
{
    m_manager->setDeviceMatching(m_deviceMatching);
    m_manager->setInputValueMatching(m_inputMatching);
    auto reach = [guard = m_guard](auto&& call) {
        std::lock_guard lock(guard->mutex);
        if (guard->monitor) call(*guard->monitor);
    };
    m_manager->registerCallbacks({
        [reach](HIDDeviceRef device) { reach([&](InputDeviceMonitor& m) { m.added(device); }); },
        [reach](HIDDeviceRef device) { reach([&](InputDeviceMonitor& m) { m.removed(device); }); },
        [reach](const HIDValue& value) { reach([&](InputDeviceMonitor& m) { m.input(value); }); },
    });
}

void InputDeviceMonitor::start(SerialQueue& queue)
{
    if (m_opened) return;
    m_queue = &queue;
    if (!m_configured) {
        configure();
        m_configured = true;
    }
    m_manager->schedule(queue);
    const int result = m_manager->open();
    if (result == HIDReturn::success) {
        m_opened = true;
        return;
    }
    m_manager->unschedule();
    Log::app().error(QStringLiteral("无法打开%1设备（需要输入监控权限）：%2").arg(label).arg(result));
}

void InputDeviceMonitor::stop(SerialQueue&)
{
    if (!m_opened) {
        // A start that failed left the callbacks registered: take them away too, so that nothing
        // is left on the queue for the monitor to clean up later.
        if (m_configured) {
            m_manager->unregisterCallbacks();
            m_configured = false;
        }
        m_queue = nullptr;
        return;
    }
    m_opened = false;
    m_lastInputDevice.reset();
    m_manager->unregisterCallbacks();
    m_manager->unschedule();
    m_manager->close();
    m_configured = false;
    m_devices.clear();
    m_singleDevice.write(std::nullopt);
    m_lastActive.write(std::nullopt);
    m_queue = nullptr;
}

std::optional<InputDevice> InputDeviceMonitor::activeDevice() const
{
    if (auto single = m_singleDevice.read()) return single;
    return m_lastActive.read();
}

void InputDeviceMonitor::added(HIDDeviceRef device)
{
    const InputDevice described = describe(*m_manager, device);
    if (!m_include(described)) return;
    m_devices[device] = described;
    updateSingleDevice();
    Log::app().notice(QStringLiteral("%1已连接：%2").arg(label, described.name));
    notify();
}

void InputDeviceMonitor::removed(HIDDeviceRef device)
{
    if (m_lastInputDevice == device) m_lastInputDevice.reset();
    auto it = m_devices.find(device);
    if (it == m_devices.end()) return;
    const QString key = it->second.key;
    m_devices.erase(it);
    updateSingleDevice();
    const bool keyLeft = std::any_of(m_devices.begin(), m_devices.end(), [&](const auto& e) { return e.second.key == key; });
    m_lastActive.withLock([&](std::optional<InputDevice>& active) {
        if (active && active->key == key && !keyLeft) active.reset();
    });
    notify();
}

void InputDeviceMonitor::input(const HIDValue& value)
{
    if (m_lastInputDevice == value.device) return;
    auto it = m_devices.find(value.device);
    if (it == m_devices.end()) return;
    m_lastInputDevice = value.device;
    const InputDevice& device = it->second;
    m_lastActive.withLock([&](std::optional<InputDevice>& active) {
        if (active != device) active = device;
    });
    if (m_seenInput.insert(device.key).second) notify();
}

void InputDeviceMonitor::updateSingleDevice()
{
    std::optional<InputDevice> single;
    if (!m_devices.empty()) {
        const InputDevice& first = m_devices.begin()->second;
        if (std::all_of(m_devices.begin(), m_devices.end(), [&](const auto& e) { return e.second == first; })) single = first;
    }
    m_singleDevice.write(std::move(single));
}

void InputDeviceMonitor::notify()
{
    std::vector<InputDevice> list;
    for (const auto& [ref, device] : m_devices)
        if (std::find(list.begin(), list.end(), device) == list.end()) list.push_back(device);
    std::stable_sort(list.begin(), list.end(), [](const InputDevice& a, const InputDevice& b) { return a.name < b.name; });
    MainQueue::async([callback = onDevicesChanged, list = std::move(list), seen = m_seenInput] {
        if (callback) callback(list, seen);
    });
}
