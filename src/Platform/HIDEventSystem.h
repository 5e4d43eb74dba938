#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

// The HID event system as the program reaches it through a client: the services (one per connected
// device, in connection order) with their properties, and the system-wide values that the client
// itself reports. A property is absent (an invalid QVariant), a Boolean, a number (integer or
// real) or a text.
class HIDService {
public:
    virtual ~HIDService() = default;
    virtual bool conformsTo(std::uint32_t usagePage, std::uint32_t usage) const = 0;
    virtual QVariant property(const QString& key) const = 0;
    // True when the system took the value.
    virtual bool setProperty(const QString& key, const QVariant& value) = 0;

    // Beyond the Mac's own keys (whose wheel direction is one setting for the whole system, the
    // program turning the wheel's events round itself): where the window system keeps the wheel's
    // direction per device, the device reports this Boolean, true when its wheel scrolls the
    // natural way (the content follows the wheel), and takes it; writing an invalid value puts back
    // what the device had before the program changed it. Absent where the device keeps none.
    static QString naturalScrollingKey() { return QStringLiteral("NaturalScrollingPerDevice"); }
};

class HIDEventSystemClient {
public:
    virtual ~HIDEventSystemClient() = default;
    virtual std::vector<std::shared_ptr<HIDService>> services() const = 0;
    // The client's own property: the system-wide value.
    virtual QVariant property(const QString& key) const = 0;
};

class HIDEventSystem {
public:
    // The installed host's, as Host::current().hidEventSystem() is, for code that uses this facility only.
    static HIDEventSystem& current();

    virtual ~HIDEventSystem() = default;
    // The public simple client, which any process may create; the system may refuse its writes.
    virtual std::shared_ptr<HIDEventSystemClient> createSimpleClient() = 0;
};
