#pragma once

#include <QString>

#include <cstddef>
#include <functional>

// A keyboard or mouse as a device monitor sees it. The key ("vendor:product:name", decimal, with
// "unknown" for a device without a name) is its identity and the configuration's key for
// per-device settings.
struct InputDevice {
    QString key;
    QString name;
    int vendorID = 0;
    int productID = 0;

    const QString& id() const { return key; }
    bool operator==(const InputDevice&) const = default;
};

template <>
struct std::hash<InputDevice> {
    std::size_t operator()(const InputDevice& d) const noexcept;
};
