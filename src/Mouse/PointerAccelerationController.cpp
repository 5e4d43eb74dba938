#include "Mouse/PointerAccelerationController.h"

#include "Base/Json.h"
#include "Base/Log.h"
#include "Platform/HIDEventSystem.h"
#include "Platform/HostServices.h"
#include "Platform/PrivateFunctions.h"
#include "Platform/UserDefaults.h"
#include "Platform/PreferenceDomains.h"

#include <cmath>
#include <set>
#include <limits>
#include <mutex>

namespace PointerAccelerationDetail {

struct ClientCreationLookup {
    std::once_flag once;
    std::optional<PrivateFunctions::IOHIDEventSystemClientCreate> function;
};

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

// A Boolean as it stands, a number as true when its integer value is not 0; else nothing.
std::optional<bool> switchValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (auto i = PointerAccelerationController::int32Value(v)) return *i != 0;
    return std::nullopt;
}

}  // namespace PointerAccelerationDetail

using namespace PointerAccelerationDetail;

PointerAccelerationController::PointerAccelerationController() : client(makeClient()) { }

const QString& PointerAccelerationController::speedKey()
{
    static const QString key = QStringLiteral("HIDMouseAcceleration");
    return key;
}

const QString& PointerAccelerationController::linearKey()
{
    static const QString key = QStringLiteral("HIDUseLinearScalingMouseAcceleration");
    return key;
}

std::vector<QString> PointerAccelerationController::refusedDevices() const
{
    std::set<QString> keys;
    // The speed's writes: a wheel direction refused is logged, and the speed stays as set.
    for (const QString& failed : failedKeys)
        if (failed.section(QLatin1Char('|'), 1) != HIDService::naturalScrollingKey())
            keys.insert(failed.section(QLatin1Char('|'), 0, 0));
    return {keys.begin(), keys.end()};
}

std::vector<QString> PointerAccelerationController::directionlessDevices() const
{
    std::set<QString> keys;
    for (const auto& service : mouseServices())
        if (!service->property(HIDService::naturalScrollingKey()).isValid()) keys.insert(deviceKey(*service));
    return {keys.begin(), keys.end()};
}

std::optional<PrivateFunctions::IOHIDEventSystemClientCreate> PointerAccelerationController::createClientFn()
{
    auto lookup = HostServices::current().service<ClientCreationLookup>();
    std::call_once(lookup->once, [&] {
        lookup->function = PrivateFunctions::current().find<PrivateFunctions::IOHIDEventSystemClientCreate>(
            QStringLiteral("/System/Library/Frameworks/IOKit.framework/IOKit"), QStringLiteral("IOHIDEventSystemClientCreate"),
            PrivateFunctions::Binding::lazy);
    });
    return lookup->function;
}

std::shared_ptr<HIDEventSystemClient> PointerAccelerationController::makeClient()
{
    if (const auto create = createClientFn())
        if (auto full = (*create)(nullptr)) return full;
    Log::mouse().error(QStringLiteral("找不到完整的 HID 客户端，可能无法按鼠标关闭指针加速"));
    return HIDEventSystem::current().createSimpleClient();
}

std::optional<std::int32_t> PointerAccelerationController::int32Value(const QVariant& v)
{
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (!isNumber(v)) return std::nullopt;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (std::isnan(d)) return std::nullopt;
        if (d <= double(lo)) return lo;
        if (d >= double(hi)) return hi;
        return std::int32_t(d);
    }
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong || v.typeId() == QMetaType::UInt) {
        const qulonglong u = v.toULongLong();
        return u > qulonglong(hi) ? hi : std::int32_t(u);
    }
    const qlonglong i = v.toLongLong();
    return i < lo ? lo : i > hi ? hi : std::int32_t(i);
}

std::int32_t PointerAccelerationController::speedValue(double speed)
{
    if (!std::isfinite(speed) || speed <= 0) return 0;
    return std::int32_t(std::round(std::min(speed, 100.0) * 65536));
}

std::vector<std::shared_ptr<HIDService>> PointerAccelerationController::mouseServices() const
{
    std::vector<std::shared_ptr<HIDService>> mice;
    if (!client) return mice;
    for (auto& service : client->services()) {
        if (!service || !(service->conformsTo(1, 2) || service->conformsTo(1, 1))) continue;
        const QVariant product = service->property(QStringLiteral("Product"));
        const QString name = product.typeId() == QMetaType::QString ? product.toString().toLower() : QString();
        if (name.contains(QStringLiteral("trackpad")) || name.contains(QStringLiteral("触控板"))) continue;
        mice.push_back(std::move(service));
    }
    return mice;
}

QString PointerAccelerationController::deviceKey(const HIDService& service)
{
    const QVariant product = service.property(QStringLiteral("Product"));
    const QString name = product.typeId() == QMetaType::QString ? product.toString() : QStringLiteral("unknown");
    const auto vendor = int32Value(service.property(QStringLiteral("VendorID"))).value_or(0);
    const auto productID = int32Value(service.property(QStringLiteral("ProductID"))).value_or(0);
    return QStringLiteral("%1:%2:%3").arg(vendor).arg(productID).arg(name);
}

std::optional<double> PointerAccelerationController::systemSpeed() const
{
    const auto stored = PreferenceDomains::current().standardValue(UserDefaults::current(),
                                                                   QStringLiteral("com.apple.mouse.scaling"));
    if (stored && stored->is_number()) {
        const double v = stored->get<double>();
        if (std::isfinite(v) && v >= 0) return v;
    }
    if (client) {
        if (const auto raw = int32Value(client->property(speedKey()))) {
            const double v = double(*raw) / 65536;
            if (std::isfinite(v) && v >= 0) return v;
        }
    }
    return std::nullopt;
}

bool PointerAccelerationController::systemLinear() const
{
    const auto stored = PreferenceDomains::current().standardValue(UserDefaults::current(),
                                                                   QStringLiteral("com.apple.mouse.linear"));
    if (stored) {
        if (stored->is_boolean()) return stored->get<bool>();
        if (stored->is_number_unsigned()) return stored->get<std::uint64_t>() != 0;
        if (stored->is_number_integer()) return stored->get<std::int64_t>() != 0;
        if (stored->is_number_float()) {
            const double v = stored->get<double>();
            return !std::isnan(v) && v != 0;
        }
        return false;
    }
    if (!client) return false;
    return switchValue(client->property(linearKey())).value_or(false);
}

void PointerAccelerationController::writeSpeed(HIDService& service, const QString& key, double speed)
{
    const std::int32_t value = speedValue(speed);
    if (int32Value(service.property(speedKey())) == value) return;
    report(service.setProperty(speedKey(), QVariant(value)), key, speedKey());
}

void PointerAccelerationController::writeLinear(HIDService& service, const QString& key, bool wanted)
{
    const auto current = switchValue(service.property(linearKey()));
    if (current ? *current == wanted : !wanted) return;
    report(service.setProperty(linearKey(), QVariant(wanted)), key, linearKey());
}

void PointerAccelerationController::writeDirection(HIDService& service, const QString& key, bool windows)
{
    const QString property = HIDService::naturalScrollingKey();
    const QVariant now = service.property(property);
    // A device that keeps no direction of its own: the wheel's events are turned round, where the
    // program sees them, by the mouse engine.
    if (!now.isValid()) return;
    if (!windows) {
        report(service.setProperty(property, QVariant()), key, property);
        return;
    }
    if (now.toBool()) report(service.setProperty(property, false), key, property);
}

void PointerAccelerationController::apply(const MouseConfig& config)
{
    const bool sysLinear = systemLinear();
    const auto sysSpeed = systemSpeed();
    for (const auto& service : mouseServices()) {
        const QString key = deviceKey(*service);
        const auto entry = config.devices.find(key);
        const MouseDeviceSettings& settings = entry != config.devices.end() ? entry->second : config.defaults;
        const bool custom = config.enabled && settings.linearPointer && settings.pointerSpeed.has_value();
        const std::optional<double> speed = custom ? settings.pointerSpeed : sysSpeed;
        if (speed) writeSpeed(*service, key, *speed);
        writeLinear(*service, key, sysLinear || (config.enabled && settings.linearPointer));
        writeDirection(*service, key, config.enabled && settings.windowsScrollDirection);
    }
}

void PointerAccelerationController::restore()
{
    const bool sysLinear = systemLinear();
    const auto sysSpeed = systemSpeed();
    for (const auto& service : mouseServices()) {
        const QString key = deviceKey(*service);
        if (sysSpeed) writeSpeed(*service, key, *sysSpeed);
        writeLinear(*service, key, sysLinear);
        writeDirection(*service, key, false);
    }
}

std::map<QString, double> PointerAccelerationController::currentSpeeds() const
{
    std::map<QString, double> speeds;
    for (const auto& service : mouseServices())
        if (const auto raw = int32Value(service->property(speedKey()))) speeds[deviceKey(*service)] = double(*raw) / 65536;
    return speeds;
}

void PointerAccelerationController::report(bool ok, const QString& key, const QString& property)
{
    if (ok) return;
    const QString entry = key + QLatin1Char('|') + property;
    if (failedKeys.contains(entry)) return;
    failedKeys.insert(entry);
    Log::mouse().error(QStringLiteral("设置 %1 失败：%2").arg(property, key));
}
