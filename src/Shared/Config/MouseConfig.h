#pragma once

#include "Base/JsonFwd.h"
#include "Shared/Config/MouseDeviceSettings.h"
#include "Shared/Config/SideButtonSetting.h"

#include <QString>

#include <map>
#include <optional>

// The mouse section of the configuration: the master switch, pointer and wheel settings for every
// mouse with overrides per mouse, the two side buttons, Control-wheel zoom and the cursor size.
struct MouseConfig {
    bool enabled = true;
    MouseDeviceSettings defaults;
    // Per-mouse overrides by the mouse's device key; an entry replaces `defaults` whole.
    std::map<QString, MouseDeviceSettings> devices;
    SideButtonSetting backButton{SideButtonAction::back, std::nullopt};
    SideButtonSetting forwardButton{SideButtonAction::forward, std::nullopt};
    bool ctrlWheelZoom = true;
    // 1.0 … 4.0; absent: the system's own cursor size.
    std::optional<double> cursorScale;

    // Keys read from older documents but never written.
    struct LegacyKeys {
        // The former single switch of side-button handling (a Boolean).
        static constexpr const char* sideButtons = "sideButtons";
    };

    bool operator==(const MouseConfig&) const = default;

    Json toJson() const;
    // Lenient; a document without `backButton` whose `sideButtons` is false gets both buttons
    // set to `none`.
    static MouseConfig fromJson(const Json& value);
};
