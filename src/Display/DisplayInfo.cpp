#include "Display/DisplayInfo.h"

#include <algorithm>

std::optional<DisplayScaling::Option> DisplayInfo::currentOption() const
{
    for (const auto& option : options)
        if (option.mode.width == current.width && option.mode.height == current.height
            && option.mode.isHiDPI() == current.isHiDPI())
            return option;
    return std::nullopt;
}

std::optional<DisplayScaling::RefreshOption> DisplayInfo::currentRefresh() const
{
    const QString key = DisplayScaling::rateKey(current.refreshRate);
    for (const auto& option : refreshOptions)
        if (DisplayScaling::rateKey(option.rate) == key) return option;
    return std::nullopt;
}

bool DisplayInfo::isNonRetinaLimited() const
{
    if (options.empty() || options.size() > 2) return false;
    const bool allHiDPI = std::all_of(options.begin(), options.end(), [](const auto& o) { return o.mode.isHiDPI(); });
    if (allHiDPI) return false;
    return std::all_of(options.begin(), options.end(), [](const auto& o) { return o.percent == 100 || o.percent == 200; });
}
