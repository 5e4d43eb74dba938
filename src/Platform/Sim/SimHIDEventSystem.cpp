#include "Platform/Sim/SimHIDEventSystem.h"

#include "Base/Json.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/Sim/SimInputDevices.h"
#include "Platform/Sim/SimPreferenceDomains.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace SimHIDNames {

const QString speed = QStringLiteral("HIDMouseAcceleration");
const QString linear = QStringLiteral("HIDUseLinearScalingMouseAcceleration");

bool isMouse(const SimInputDevices::Device& d) { return d.usagePage == 1 && d.usage == 2; }

}  // namespace SimHIDNames

using namespace SimHIDNames;

struct SimHIDEventSystem::State {
    SimInputDevices& devices;
    SimPreferenceDomains& preferences;
    mutable std::mutex mutex;
    std::map<QString, QVariant> clientProperties;
    // Properties that the system holds for a device beyond what the device itself reports.
    mutable std::map<HIDDeviceRef, std::map<QString, QVariant>> properties;
    std::set<std::pair<HIDDeviceRef, QString>> refused;
    bool fullClientFails = false;
    int writes = 0;

    State(SimInputDevices& dv, SimPreferenceDomains& p) : devices(dv), preferences(p) { }

    std::optional<SimInputDevices::Device> device(HIDDeviceRef ref) const
    {
        for (const auto& [r, dev] : devices.connectedDevices())
            if (r == ref) return dev;
        return std::nullopt;
    }

    // A device's table, its mouse properties made on first use (under the lock).
    std::map<QString, QVariant>& table(HIDDeviceRef ref, const SimInputDevices::Device& dev) const
    {
        auto [it, made] = properties.try_emplace(ref);
        if (made) {
            it->second[QStringLiteral("Product")] = dev.product;
            it->second[QStringLiteral("VendorID")] = dev.vendorID;
            it->second[QStringLiteral("ProductID")] = dev.productID;
            if (isMouse(dev)) {
                auto system = clientProperties.find(speed);
                if (system != clientProperties.end()) it->second[speed] = system->second;
            }
        }
        return it->second;
    }

    QVariant read(HIDDeviceRef ref, const QString& key) const
    {
        const auto dev = device(ref);
        if (!dev) return {};
        std::lock_guard guard(mutex);
        const auto& t = table(ref, *dev);
        auto it = t.find(key);
        return it == t.end() ? QVariant() : it->second;
    }

    bool write(HIDDeviceRef ref, const QString& key, const QVariant& value, bool full)
    {
        const auto dev = device(ref);
        if (!dev || !full) return false;
        std::lock_guard guard(mutex);
        if (refused.count({ref, key})) return false;
        table(ref, *dev)[key] = value;
        ++writes;
        return true;
    }
};

namespace SimHIDNames {

class Service final : public HIDService {
public:
    Service(std::shared_ptr<SimHIDEventSystem::State> state, HIDDeviceRef ref, SimInputDevices::Device dev, bool full)
        : m_state(std::move(state)), m_ref(ref), m_device(std::move(dev)), m_full(full)
    {
    }
    bool conformsTo(std::uint32_t page, std::uint32_t usage) const override
    {
        if (page == m_device.usagePage && usage == m_device.usage) return true;
        return isMouse(m_device) && page == 1 && usage == 1;
    }
    QVariant property(const QString& key) const override { return m_state->read(m_ref, key); }
    bool setProperty(const QString& key, const QVariant& value) override { return m_state->write(m_ref, key, value, m_full); }

private:
    std::shared_ptr<SimHIDEventSystem::State> m_state;
    HIDDeviceRef m_ref;
    SimInputDevices::Device m_device;
    bool m_full;
};

class Client final : public HIDEventSystemClient {
public:
    Client(std::shared_ptr<SimHIDEventSystem::State> state, bool full) : m_state(std::move(state)), m_full(full) { }
    std::vector<std::shared_ptr<HIDService>> services() const override
    {
        std::vector<std::shared_ptr<HIDService>> list;
        for (const auto& [ref, dev] : m_state->devices.connectedDevices())
            list.push_back(std::make_shared<Service>(m_state, ref, dev, m_full));
        return list;
    }
    QVariant property(const QString& key) const override
    {
        std::lock_guard guard(m_state->mutex);
        auto it = m_state->clientProperties.find(key);
        return it == m_state->clientProperties.end() ? QVariant() : it->second;
    }

private:
    std::shared_ptr<SimHIDEventSystem::State> m_state;
    bool m_full;
};

}  // namespace SimHIDNames

SimHIDEventSystem::SimHIDEventSystem(SimInputDevices& devices, SimPreferenceDomains& preferences)
    : d(std::make_shared<State>(devices, preferences))
{
    // A Mac's tracking speed out of the box; the linear switch is not set.
    d->clientProperties[speed] = QVariant(qint64(65536));
}

SimHIDEventSystem::~SimHIDEventSystem() = default;

std::shared_ptr<HIDEventSystemClient> SimHIDEventSystem::createSimpleClient() { return std::make_shared<Client>(d, false); }

std::shared_ptr<HIDEventSystemClient> SimHIDEventSystem::createFullClient()
{
    {
        std::lock_guard guard(d->mutex);
        if (d->fullClientFails) return nullptr;
    }
    if (m_realClient)
        if (auto real = m_realClient()) return real;
    return std::make_shared<Client>(d, true);
}

void SimHIDEventSystem::setFullClient(std::function<std::shared_ptr<HIDEventSystemClient>()> make)
{
    m_realClient = std::move(make);
}

void SimHIDEventSystem::setSystemSpeed(std::optional<double> value)
{
    setClientProperty(speed, value ? QVariant(qint64(std::llround(*value * 65536))) : QVariant());
    d->preferences.setStored(PreferenceDomains::globalDomain(), QStringLiteral("com.apple.mouse.scaling"),
                             value ? std::optional<Json>(Json(*value)) : std::nullopt);
}

void SimHIDEventSystem::setSystemLinear(std::optional<bool> value)
{
    setClientProperty(linear, value ? QVariant(*value) : QVariant());
    d->preferences.setStored(PreferenceDomains::globalDomain(), QStringLiteral("com.apple.mouse.linear"),
                             value ? std::optional<Json>(Json(*value)) : std::nullopt);
}

void SimHIDEventSystem::setClientProperty(const QString& key, const QVariant& value)
{
    std::lock_guard guard(d->mutex);
    if (value.isValid())
        d->clientProperties[key] = value;
    else
        d->clientProperties.erase(key);
}

QVariant SimHIDEventSystem::property(HIDDeviceRef device, const QString& key) const { return d->read(device, key); }

void SimHIDEventSystem::setProperty(HIDDeviceRef device, const QString& key, const QVariant& value)
{
    const auto dev = d->device(device);
    if (!dev) return;
    std::lock_guard guard(d->mutex);
    auto& t = d->table(device, *dev);
    if (value.isValid())
        t[key] = value;
    else
        t.erase(key);
}

void SimHIDEventSystem::refuseWrites(HIDDeviceRef device, const QString& key, bool refuse)
{
    std::lock_guard guard(d->mutex);
    if (refuse)
        d->refused.insert({device, key});
    else
        d->refused.erase({device, key});
}

void SimHIDEventSystem::setFullClientFails(bool fails)
{
    std::lock_guard guard(d->mutex);
    d->fullClientFails = fails;
}

int SimHIDEventSystem::writes() const
{
    std::lock_guard guard(d->mutex);
    return d->writes;
}
