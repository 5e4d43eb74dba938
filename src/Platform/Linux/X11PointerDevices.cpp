#include "Platform/Linux/X11PointerDevices.h"

#include "Platform/Linux/X11Connection.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace {

const QString speedKey = QStringLiteral("HIDMouseAcceleration");
const QString linearKey = QStringLiteral("HIDUseLinearScalingMouseAcceleration");
const QByteArray libinputSpeed = QByteArrayLiteral("libinput Accel Speed");
const QByteArray libinputProfile = QByteArrayLiteral("libinput Accel Profile Enabled");
const QByteArray deceleration = QByteArrayLiteral("Device Accel Constant Deceleration");
const QByteArray productID = QByteArrayLiteral("Device Product ID");
const QByteArray libinputNatural = QByteArrayLiteral("libinput Natural Scrolling Enabled");
const QByteArray evdevDistance = QByteArrayLiteral("Evdev Scrolling Distance");

// Evdev's scrolling distances (vertical, horizontal, dwell), where the property holds them.
std::optional<std::vector<std::int32_t>> distancesOf(const std::optional<X11Connection::Property>& p)
{
    if (!p || p->format != 32 || p->data.size() < 8) return std::nullopt;
    std::vector<std::int32_t> values(std::size_t(p->data.size() / 4));
    std::memcpy(values.data(), p->data.constData(), values.size() * 4);
    return values;
}
constexpr double fixedOne = 65536;

std::optional<float> floatOf(const std::optional<X11Connection::Property>& p)
{
    if (!p || p->format != 32 || p->data.size() < 4) return std::nullopt;
    float v = 0;
    std::memcpy(&v, p->data.constData(), 4);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

QByteArray floatBytes(float v)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

// What the devices had before the program changed them, shared by the client's services.
struct Originals {
    std::mutex mutex;
    std::map<std::pair<int, QByteArray>, X11Connection::Property> properties;
    std::optional<X11Connection::PointerControl> control;
};

class X11PointerService final : public HIDService {
public:
    X11PointerService(std::function<PointerDeviceProperties*()> connection, std::shared_ptr<Originals> originals,
                      X11Connection::PointerDevice device)
        : m_connection(std::move(connection)), m_originals(std::move(originals)), m_device(std::move(device))
    {
    }

    bool conformsTo(std::uint32_t usagePage, std::uint32_t usage) const override
    {
        return usagePage == 1 && (usage == 2 || usage == 1);
    }

    QVariant property(const QString& key) const override
    {
        PointerDeviceProperties* x = m_connection();
        if (!x) return {};
        if (key == QLatin1String("Product")) return m_device.name;
        if (key == QLatin1String("VendorID") || key == QLatin1String("ProductID")) {
            const auto p = x->deviceProperty(m_device.id, productID, 2);
            const auto numbers = p ? p->cardinals() : std::vector<std::uint32_t>{};
            if (numbers.size() < 2) return {};
            return qint64(key == QLatin1String("VendorID") ? numbers[0] : numbers[1]);
        }
        if (key == speedKey) {
            if (const auto p = x->deviceProperty(m_device.id, libinputSpeed, 1); floatOf(p)) {
                if (unchanged(libinputSpeed, *p)) return qint64(fixedOne);
                return qint64(std::llround(std::exp2(3.0 * *floatOf(p)) * fixedOne));
            }
            if (const auto p = x->deviceProperty(m_device.id, deceleration, 1); floatOf(p) && *floatOf(p) > 0) {
                if (unchanged(deceleration, *p)) return qint64(fixedOne);
                return qint64(std::llround(fixedOne / *floatOf(p)));
            }
            return {};
        }
        if (key == linearKey) {
            if (const auto p = x->deviceProperty(m_device.id, libinputProfile, 8); p && p->format == 8 && p->data.size() >= 2) {
                if (unchanged(libinputProfile, *p)) return false;
                return p->data.at(1) != 0;
            }
            // The core pointer's control, which the program has not changed: as the program found
            // it (the server tells no one of a change to it, so it is read only once changed).
            {
                std::lock_guard guard(m_originals->mutex);
                if (!m_originals->control) return false;
            }
            const auto control = x->pointerControl();
            return control && control->numerator == control->denominator;
        }
        if (key == HIDService::naturalScrollingKey()) {
            if (const auto p = x->deviceProperty(m_device.id, libinputNatural, 1); p && p->format == 8 && !p->data.isEmpty())
                return p->data.at(0) != 0;
            if (const auto distances = distancesOf(x->deviceProperty(m_device.id, evdevDistance, 3)))
                return distances->front() < 0;
            return {};
        }
        return {};
    }

    bool setProperty(const QString& key, const QVariant& value) override
    {
        PointerDeviceProperties* x = m_connection();
        if (!x) return false;
        if (key == HIDService::naturalScrollingKey()) {
            const bool putBackOnly = !value.isValid();
            const bool natural = value.toBool();
            if (const auto p = x->deviceProperty(m_device.id, libinputNatural, 1); p && p->format == 8 && !p->data.isEmpty()) {
                if (putBackOnly) return putBack(*x, libinputNatural);
                remember(libinputNatural, *p);
                QByteArray items = p->data;
                items[0] = natural ? 1 : 0;
                return x->setDeviceProperty(m_device.id, libinputNatural, p->type, 8, items);
            }
            const auto p = x->deviceProperty(m_device.id, evdevDistance, 3);
            if (const auto distances = distancesOf(p)) {
                if (putBackOnly) return putBack(*x, evdevDistance);
                remember(evdevDistance, *p);
                // Both wheel axes turn round together; the dwell (the third value) stays.
                std::vector<std::int32_t> wanted = *distances;
                for (std::size_t i = 0; i < std::min<std::size_t>(2, wanted.size()); ++i) {
                    const std::int32_t size = wanted[i] == std::numeric_limits<std::int32_t>::min()
                                                  ? std::numeric_limits<std::int32_t>::max()
                                                  : std::abs(wanted[i]);
                    wanted[i] = natural ? -size : size;
                }
                QByteArray items(int(wanted.size() * 4), '\0');
                std::memcpy(items.data(), wanted.data(), wanted.size() * 4);
                return x->setDeviceProperty(m_device.id, evdevDistance, p->type, 32, items);
            }
            return putBackOnly;
        }
        if (key == speedKey) {
            bool ok = false;
            const double speed = value.toDouble(&ok) / fixedOne;
            if (!ok || !std::isfinite(speed) || speed <= 0) return false;
            const bool system = std::abs(speed - 1.0) < 0.5 / fixedOne;
            if (const auto p = x->deviceProperty(m_device.id, libinputSpeed, 1); floatOf(p)) {
                if (system) return putBack(*x, libinputSpeed);
                remember(libinputSpeed, *p);
                const float v = float(std::clamp(std::log2(speed) / 3.0, -1.0, 1.0));
                return x->setDeviceProperty(m_device.id, libinputSpeed, p->type, 32, floatBytes(v));
            }
            if (const auto p = x->deviceProperty(m_device.id, deceleration, 1); floatOf(p)) {
                if (system) return putBack(*x, deceleration);
                remember(deceleration, *p);
                return x->setDeviceProperty(m_device.id, deceleration, p->type, 32, floatBytes(float(1.0 / speed)));
            }
            return false;
        }
        if (key == linearKey) {
            const bool linear = value.toBool();
            if (const auto p = x->deviceProperty(m_device.id, libinputProfile, 8); p && p->format == 8 && p->data.size() >= 2) {
                if (!linear) return putBack(*x, libinputProfile);
                remember(libinputProfile, *p);
                QByteArray flat(p->data.size(), '\0');
                flat[1] = 1;
                return x->setDeviceProperty(m_device.id, libinputProfile, p->type, 8, flat);
            }
            // The X server's own acceleration: the core pointer's control, for every such device.
            const auto control = x->pointerControl();
            if (!control) return false;
            std::lock_guard guard(m_originals->mutex);
            if (!linear) {
                if (!m_originals->control) return true;
                const bool done = x->setPointerControl(*m_originals->control);
                if (done) m_originals->control.reset();
                return done;
            }
            if (!m_originals->control) m_originals->control = control;
            return x->setPointerControl({1, 1, control->threshold});
        }
        return false;
    }

private:
    bool unchanged(const QByteArray& name, const X11Connection::Property& now) const
    {
        std::lock_guard guard(m_originals->mutex);
        const auto it = m_originals->properties.find({m_device.id, name});
        return it == m_originals->properties.end() || it->second.data == now.data;
    }
    void remember(const QByteArray& name, const X11Connection::Property& now)
    {
        std::lock_guard guard(m_originals->mutex);
        m_originals->properties.try_emplace({m_device.id, name}, now);
    }
    bool putBack(PointerDeviceProperties& x, const QByteArray& name)
    {
        std::optional<X11Connection::Property> original;
        {
            std::lock_guard guard(m_originals->mutex);
            const auto it = m_originals->properties.find({m_device.id, name});
            if (it == m_originals->properties.end()) return true;  // never changed
            original = it->second;
        }
        if (!x.setDeviceProperty(m_device.id, name, original->type, std::uint8_t(original->format), original->data)) return false;
        std::lock_guard guard(m_originals->mutex);
        m_originals->properties.erase({m_device.id, name});
        return true;
    }

    std::function<PointerDeviceProperties*()> m_connection;
    std::shared_ptr<Originals> m_originals;
    X11Connection::PointerDevice m_device;
};

class X11PointerClient final : public HIDEventSystemClient {
public:
    explicit X11PointerClient(std::function<PointerDeviceProperties*()> connection) : m_connection(std::move(connection)) { }

    std::vector<std::shared_ptr<HIDService>> services() const override
    {
        std::vector<std::shared_ptr<HIDService>> services;
        PointerDeviceProperties* x = m_connection();
        if (!x) return services;
        for (auto& device : x->pointerDevices())
            services.push_back(std::make_shared<X11PointerService>(m_connection, m_originals, std::move(device)));
        return services;
    }

    // The system-wide values: each device as the program found it.
    QVariant property(const QString& key) const override
    {
        if (key == speedKey) return qint64(fixedOne);
        if (key == linearKey) return false;
        return {};
    }

private:
    std::function<PointerDeviceProperties*()> m_connection;
    std::shared_ptr<Originals> m_originals = std::make_shared<Originals>();
};

// The X server's devices through the program's connection to it.
class ConnectionDevices final : public PointerDeviceProperties {
public:
    explicit ConnectionDevices(std::function<X11Connection*()> connection) : m_connection(std::move(connection)) { }
    X11Connection* connection() const { return m_connection(); }

    std::vector<X11Connection::PointerDevice> pointerDevices() const override { return m_connection()->pointerDevices(); }
    std::optional<X11Connection::Property> deviceProperty(int device, const QByteArray& name,
                                                          std::uint32_t maxItems) const override
    {
        return m_connection()->deviceProperty(device, name, maxItems);
    }
    bool setDeviceProperty(int device, const QByteArray& name, X11Connection::Atom type, std::uint8_t format,
                           const QByteArray& items) const override
    {
        return m_connection()->setDeviceProperty(device, name, type, format, items);
    }
    std::optional<X11Connection::PointerControl> pointerControl() const override { return m_connection()->pointerControl(); }
    bool setPointerControl(const X11Connection::PointerControl& control) const override
    {
        return m_connection()->setPointerControl(control);
    }

private:
    std::function<X11Connection*()> m_connection;
};

}  // namespace

std::shared_ptr<HIDEventSystemClient> makePointerClient(std::function<PointerDeviceProperties*()> devices)
{
    return std::make_shared<X11PointerClient>(std::move(devices));
}

std::shared_ptr<HIDEventSystemClient> makeX11PointerClient(std::function<X11Connection*()> connection)
{
    auto devices = std::make_shared<ConnectionDevices>(std::move(connection));
    return makePointerClient([devices]() -> PointerDeviceProperties* { return devices->connection() ? devices.get() : nullptr; });
}
