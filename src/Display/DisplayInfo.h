#pragma once

#include "Display/DisplayScaling.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One listed display with its sharp scaling choices and refresh rates; identified by `id`.
struct DisplayInfo {
    std::uint32_t id = 0;
    QString name;
    bool isMain = false;
    // The panel's native size in pixels.
    std::int64_t nativeWidth = 0;
    std::int64_t nativeHeight = 0;
    // Ascending by percent.
    std::vector<DisplayScaling::Option> options;
    // Highest rate first.
    std::vector<DisplayScaling::RefreshOption> refreshOptions;
    // The mode the display runs now.
    DisplayScaling::ModeSpec current;
    bool operator==(const DisplayInfo&) const = default;

    // The choice the display runs: the first option of the current point size that is HiDPI exactly
    // when the current mode is; none when it runs a mode that is not a sharp choice.
    std::optional<DisplayScaling::Option> currentOption() const;
    // The refresh option of the current rate (compared with two decimals).
    std::optional<DisplayScaling::RefreshOption> currentRefresh() const;
    // A display that is not high-resolution, for which only 100 % and 200 % are sharp: one or two
    // options, not all HiDPI, each at 100 or 200 %.
    bool isNonRetinaLimited() const;
};
