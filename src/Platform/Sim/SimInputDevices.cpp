#include "Platform/Sim/SimInputDevices.h"

#include "Base/SerialQueue.h"
#include "Platform/Sim/SimPermissions.h"

#include <algorithm>
#include <atomic>
#include <mutex>

// Named, not anonymous: the devices' core (a member type of an exported class) holds these.
namespace SimHID {

bool matches(const std::vector<HIDMatching>& list, std::uint32_t page, std::uint32_t usage, const QString& pageKey,
             const QString& usageKey)
{
    return std::any_of(list.begin(), list.end(), [&](const HIDMatching& m) {
        for (const auto& [key, value] : m) {
            if (key == pageKey && value != page) return false;
            if (key == usageKey && value != usage) return false;
        }
        return true;
    });
}

struct ManagerState {
    mutable std::mutex mutex;
    std::vector<HIDMatching> deviceMatching;
    std::vector<HIDMatching> inputMatching;
    HIDManager::Callbacks callbacks;
    SerialQueue* queue = nullptr;
    bool open = false;

    bool wantsDevice(const SimInputDevices::Device& d) const
    {
        return matches(deviceMatching, d.usagePage, d.usage, QStringLiteral("DeviceUsagePage"), QStringLiteral("DeviceUsage"));
    }
};

// Queues `call` on the manager's queue; it runs only if the manager is still open with callbacks
// registered when its turn comes.
template <typename Pick, typename Arg>
void deliver(const std::shared_ptr<ManagerState>& m, Pick pick, Arg arg)
{
    SerialQueue* queue;
    {
        std::lock_guard guard(m->mutex);
        if (!m->open || !m->queue) return;
        queue = m->queue;
    }
    queue->async([m, pick, arg] {
        std::function<void(Arg)> callback;
        {
            std::lock_guard guard(m->mutex);
            if (!m->open) return;
            callback = pick(m->callbacks);
        }
        if (callback) callback(arg);
    });
}

}  // namespace SimHID

using namespace SimHID;

struct SimInputDevices::Core {
    explicit Core(const SimPermissions& p) : permissions(p) { }

    const SimPermissions& permissions;
    mutable std::mutex mutex;
    std::map<HIDDeviceRef, Device> devices;
    std::vector<std::weak_ptr<ManagerState>> managers;
    HIDDeviceRef nextDevice = 0x1000;
    std::atomic<int> releasedWhileOpen{0};

    std::vector<std::shared_ptr<ManagerState>> liveManagers()
    {
        std::vector<std::shared_ptr<ManagerState>> live;
        std::lock_guard guard(mutex);
        std::erase_if(managers, [](const auto& w) { return w.expired(); });
        for (const auto& w : managers)
            if (auto m = w.lock()) live.push_back(m);
        return live;
    }
};

namespace SimHID {

class SimHIDManager final : public HIDManager {
public:
    SimHIDManager(std::shared_ptr<SimInputDevices::Core> core, std::shared_ptr<ManagerState> state)
        : m_core(std::move(core)), m(std::move(state))
    {
    }
    ~SimHIDManager() override
    {
        std::lock_guard guard(m->mutex);
        // A real manager released while open keeps reporting to a context that is gone: count it.
        if (m->open && (m->callbacks.matched || m->callbacks.removed || m->callbacks.input))
            m_core->releasedWhileOpen.fetch_add(1);
        m->open = false;
        m->callbacks = {};
        m->queue = nullptr;
    }

    void setDeviceMatching(std::vector<HIDMatching> matching) override
    {
        std::lock_guard guard(m->mutex);
        m->deviceMatching = std::move(matching);
    }
    void setInputValueMatching(std::vector<HIDMatching> matching) override
    {
        std::lock_guard guard(m->mutex);
        m->inputMatching = std::move(matching);
    }
    void registerCallbacks(Callbacks callbacks) override
    {
        std::lock_guard guard(m->mutex);
        m->callbacks = std::move(callbacks);
    }
    void unregisterCallbacks() override
    {
        std::lock_guard guard(m->mutex);
        m->callbacks = {};
    }
    void schedule(SerialQueue& queue) override
    {
        std::lock_guard guard(m->mutex);
        m->queue = &queue;
    }
    void unschedule() override
    {
        std::lock_guard guard(m->mutex);
        m->queue = nullptr;
    }
    int open() override
    {
        std::vector<HIDDeviceRef> present;
        {
            std::lock_guard coreGuard(m_core->mutex);
            if (!m_core->permissions.inputMonitoring()) return HIDReturn::notPermitted;
            std::lock_guard guard(m->mutex);
            if (m->open) return HIDReturn::success;
            m->open = true;
            for (const auto& [ref, device] : m_core->devices)
                if (m->wantsDevice(device)) present.push_back(ref);
        }
        for (auto ref : present)
            deliver(
                m, [](const Callbacks& c) { return c.matched; }, ref);
        return HIDReturn::success;
    }
    void close() override
    {
        std::lock_guard guard(m->mutex);
        m->open = false;
    }
    QVariant deviceProperty(HIDDeviceRef device, const QString& key) const override
    {
        std::lock_guard guard(m_core->mutex);
        auto it = m_core->devices.find(device);
        if (it == m_core->devices.end()) return {};
        if (key == QLatin1String("Product")) return it->second.product;
        if (key == QLatin1String("VendorID")) return it->second.vendorID;
        if (key == QLatin1String("ProductID")) return it->second.productID;
        if (key == QLatin1String("PrimaryUsagePage")) return qint64(it->second.usagePage);
        if (key == QLatin1String("PrimaryUsage")) return qint64(it->second.usage);
        return {};
    }

private:
    std::shared_ptr<SimInputDevices::Core> m_core;
    std::shared_ptr<ManagerState> m;
};

}  // namespace SimHID

SimInputDevices::SimInputDevices(const SimPermissions& permissions) : d(std::make_shared<Core>(permissions)) { }

SimInputDevices::~SimInputDevices() = default;

std::unique_ptr<HIDManager> SimInputDevices::createManager()
{
    auto state = std::make_shared<ManagerState>();
    {
        std::lock_guard guard(d->mutex);
        d->managers.push_back(state);
    }
    return std::make_unique<SimHIDManager>(d, state);
}

HIDDeviceRef SimInputDevices::connect(Device device)
{
    HIDDeviceRef ref;
    {
        std::lock_guard guard(d->mutex);
        ref = d->nextDevice++;
        d->devices.emplace(ref, device);
    }
    for (const auto& m : d->liveManagers()) {
        bool wants;
        {
            std::lock_guard guard(m->mutex);
            wants = m->wantsDevice(device);
        }
        if (wants)
            deliver(
                m, [](const HIDManager::Callbacks& c) { return c.matched; }, ref);
    }
    return ref;
}

std::vector<std::pair<HIDDeviceRef, SimInputDevices::Device>> SimInputDevices::connectedDevices() const
{
    std::lock_guard guard(d->mutex);
    // References only grow, so their order is the order of connection.
    return {d->devices.begin(), d->devices.end()};
}

void SimInputDevices::disconnect(HIDDeviceRef ref)
{
    Device device;
    {
        std::lock_guard guard(d->mutex);
        auto it = d->devices.find(ref);
        if (it == d->devices.end()) return;
        device = it->second;
        d->devices.erase(it);
    }
    for (const auto& m : d->liveManagers()) {
        bool wants;
        {
            std::lock_guard guard(m->mutex);
            wants = m->wantsDevice(device);
        }
        if (wants)
            deliver(
                m, [](const HIDManager::Callbacks& c) { return c.removed; }, ref);
    }
}

void SimInputDevices::input(HIDDeviceRef ref, std::uint32_t usagePage, std::uint32_t usage, std::int64_t value)
{
    Device device;
    {
        std::lock_guard guard(d->mutex);
        auto it = d->devices.find(ref);
        if (it == d->devices.end()) return;
        device = it->second;
    }
    const HIDValue hidValue{ref, usagePage, usage, value};
    for (const auto& m : d->liveManagers()) {
        bool wants;
        {
            std::lock_guard guard(m->mutex);
            wants = m->wantsDevice(device)
                    && matches(m->inputMatching, usagePage, usage, QStringLiteral("UsagePage"), QStringLiteral("Usage"));
        }
        if (wants)
            deliver(
                m, [](const HIDManager::Callbacks& c) { return c.input; }, hidValue);
    }
}

int SimInputDevices::releasedWhileOpen() const { return d->releasedWhileOpen.load(); }

int SimInputDevices::openManagers() const
{
    int n = 0;
    for (const auto& m : d->liveManagers()) {
        std::lock_guard guard(m->mutex);
        n += m->open ? 1 : 0;
    }
    return n;
}
