#include "Platform/Linux/X11PointerDevices.h"

#include "Platform/Linux/X11Connection.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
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
    X11PointerService(std::function<X11Connection*()> connection, std::shared_ptr<Originals> originals,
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
        X11Connection* x = m_connection();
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
        return {};
    }

    bool setProperty(const QString& key, const QVariant& value) override
    {
        X11Connection* x = m_connection();
        if (!x) return false;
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
    bool putBack(X11Connection& x, const QByteArray& name)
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

    std::function<X11Connection*()> m_connection;
    std::shared_ptr<Originals> m_originals;
    X11Connection::PointerDevice m_device;
};

class X11PointerClient final : public HIDEventSystemClient {
public:
    explicit X11PointerClient(std::function<X11Connection*()> connection) : m_connection(std::move(connection)) {}

    std::vector<std::shared_ptr<HIDService>> services() const override
    {
        std::vector<std::shared_ptr<HIDService>> services;
        X11Connection* x = m_connection();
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
    std::function<X11Connection*()> m_connection;
    std::shared_ptr<Originals> m_originals = std::make_shared<Originals>();
};

} // namespace

std::shared_ptr<HIDEventSystemClient> makeX11PointerClient(std::function<X11Connection*()> connection)
{
    return std::make_shared<X11PointerClient>(std::move(connection));
}
