#pragma once

#include "Platform/DesktopPlaces.h"

#include <optional>

// The Mac's places, as the simulated desktop has them.
class MacDesktopPlaces final : public DesktopPlaces {
public:
    Kind kind() const override { return Kind::mac; }
    // "访达" in Chinese, "Finder" elsewhere.
    QString fileManagerName(const QLocale& locale) const override;
    // "活动监视器" in Chinese, "Activity Monitor" elsewhere.
    std::optional<QString> systemMonitorName(const QLocale& locale) const override;
    bool hasPrivacySettings() const override { return true; }
    ModeLifetime displayModeLifetime() const override { return ModeLifetime::permanently; }
};
