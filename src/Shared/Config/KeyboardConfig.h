#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/KeyboardLayoutKind.h"
#include "Shared/Config/WinShortcut.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

// The keyboard section of the configuration: the switches of Windows-style key remapping, the
// layout kind globally and per keyboard, the two capture shortcuts and the applications left alone.
struct KeyboardConfig {
    bool enabled = true;
    KeyboardLayoutKind layout = KeyboardLayoutKind::windows;
    bool ctrlAsCommand = true;
    bool textNavigation = true;
    bool systemShortcuts = true;
    bool finderShortcuts = true;
    std::optional<WinShortcut> captureShortcut;
    std::optional<WinShortcut> captureTextShortcut;
    // Layout kind per keyboard, by the keyboard's device key.
    std::map<QString, KeyboardLayoutKind> layouts;
    bool autoDetectLayout = true;
    // Bundle identifiers in which no key is rewritten.
    QStringList excludedApps;

    bool operator==(const KeyboardConfig&) const = default;

    // The layout kind of a keyboard: its own entry in `layouts`, else mac for Apple's vendor
    // identifiers (76, 1452), else `layout`. Takes any device value with `key` and `vendorID`.
    template <typename Device>
    KeyboardLayoutKind layoutFor(const std::optional<Device>& device) const
    {
        if (!device) return layout;
        return layoutFor(device->key, std::int64_t(device->vendorID));
    }
    KeyboardLayoutKind layoutFor(std::nullopt_t) const { return layout; }
    KeyboardLayoutKind layoutFor(const QString& deviceKey, std::int64_t vendorID) const;

    Json toJson() const;
    // Lenient: every field is read on its own; anything that is not an object gives the defaults.
    static KeyboardConfig fromJson(const Json& value);
};
