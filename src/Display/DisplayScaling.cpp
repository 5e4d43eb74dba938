#include "Display/DisplayScaling.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace DisplayScaling {

ModeSpec ModeSpec::from(const DisplayConfiguration::Mode& mode)
{
    ModeSpec out;
    out.width = mode.width;
    out.height = mode.height;
    out.pixelWidth = mode.pixelWidth;
    out.pixelHeight = mode.pixelHeight;
    out.refreshRate = mode.refreshRate;
    out.isNative = (mode.ioFlags & DisplayConfiguration::nativeModeFlag) != 0;
    out.isDefault = (mode.ioFlags & DisplayConfiguration::defaultModeFlag) != 0;
    constexpr std::uint32_t unusual = DisplayConfiguration::interlacedModeFlag | DisplayConfiguration::neverShowModeFlag
                                      | DisplayConfiguration::stretchedModeFlag;
    out.isUnusual = (mode.ioFlags & unusual) != 0;
    out.modeID = mode.ioDisplayModeID;
    return out;
}

QString Option::id() const { return QStringLiteral("%1x%2").arg(mode.width).arg(mode.height); }

QString RefreshOption::id() const { return rateKey(rate); }

QString rateKey(double rate) { return QString::asprintf("%.2f", rate); }

std::optional<NativeSize> nativeSize(const std::vector<ModeSpec>& modes)
{
    for (const ModeSpec& m : modes)
        if (m.isNative && (m.pixelWidth != m.width * 2 || m.pixelHeight != m.height * 2))
            return NativeSize{m.pixelWidth, m.pixelHeight};
    for (const ModeSpec& m : modes)
        if (m.isNative) return NativeSize{m.pixelWidth, m.pixelHeight};
    if (modes.empty()) return std::nullopt;
    auto largest = [](auto first, auto last, auto keep) -> const ModeSpec* {
        const ModeSpec* best = nullptr;
        for (auto it = first; it != last; ++it) {
            if (!keep(*it)) continue;
            // Strictly larger: the earlier of equal areas stays.
            if (!best || it->pixelWidth * it->pixelHeight > best->pixelWidth * best->pixelHeight) best = &*it;
        }
        return best;
    };
    const ModeSpec* best = largest(modes.begin(), modes.end(), [](const ModeSpec& m) { return m.pixelWidth == m.width; });
    if (!best) best = largest(modes.begin(), modes.end(), [](const ModeSpec&) { return true; });
    return NativeSize{best->pixelWidth, best->pixelHeight};
}

namespace {

// How close a mode's rate is to the preferred one: 2 on it, 1 within half a hertz, else 0.
int closeness(const ModeSpec& mode, double preferred)
{
    const double off = std::abs(mode.refreshRate - preferred);
    if (off < 0.005) return 2;
    if (off < 0.5) return 1;
    return 0;
}

// Whether the candidate replaces the mode already standing for its point size.
bool candidateWins(const ModeSpec& stored, const ModeSpec& candidate, double preferred)
{
    const int e = closeness(stored, preferred), c = closeness(candidate, preferred);
    if (c != e) return c > e;
    if (std::abs(candidate.refreshRate - stored.refreshRate) >= 0.005) return candidate.refreshRate > stored.refreshRate;
    return candidate.isDefault || !stored.isDefault;
}

}  // namespace

std::vector<Option> options(const std::vector<ModeSpec>& modes, double preferredRefresh)
{
    const auto native = nativeSize(modes);
    if (!native || native->width <= 0 || native->height <= 0) return {};
    const double nativeAspect = double(native->width) / double(native->height);
    std::vector<Option> stored;
    std::map<QString, std::size_t> byKey;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const ModeSpec& m = modes[i];
        if (m.width <= 0 || m.height <= 0 || m.isUnusual) continue;
        const double aspect = double(m.width) / double(m.height);
        if (std::abs(aspect - nativeAspect) / nativeAspect > 0.01) continue;
        if (m.isHiDPI()) {
            if (m.pixelWidth < native->width) continue;
        } else if (m.width != native->width || m.pixelWidth != native->width) {
            continue;
        }
        const Option option{int(std::round(double(native->width) / double(m.width) * 100)), m, int(i)};
        const QString key = option.id();
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            byKey.emplace(key, stored.size());
            stored.push_back(option);
        } else if (candidateWins(stored[it->second].mode, m, preferredRefresh)) {
            stored[it->second] = option;
        }
    }
    std::stable_sort(stored.begin(), stored.end(), [](const Option& a, const Option& b) { return a.percent < b.percent; });
    return stored;
}

std::vector<RefreshOption> refreshOptions(const std::vector<ModeSpec>& modes, const ModeSpec& current)
{
    auto isCurrent = [&current](const ModeSpec& m) { return m.modeID && current.modeID && *m.modeID == *current.modeID; };
    std::vector<RefreshOption> stored;
    std::map<QString, std::size_t> byKey;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const ModeSpec& c = modes[i];
        if (c.isUnusual || !(c.refreshRate > 0) || c.width != current.width || c.height != current.height
            || c.pixelWidth != current.pixelWidth || c.pixelHeight != current.pixelHeight)
            continue;
        const RefreshOption option{c.refreshRate, int(i), c.modeID};
        const QString key = rateKey(c.refreshRate);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            byKey.emplace(key, stored.size());
            stored.push_back(option);
            continue;
        }
        const ModeSpec& e = modes[std::size_t(stored[it->second].index)];
        if (isCurrent(e)) continue;
        if (isCurrent(c) || c.isDefault || !e.isDefault) stored[it->second] = option;
    }
    std::stable_sort(stored.begin(), stored.end(),
                     [](const RefreshOption& a, const RefreshOption& b) { return a.rate > b.rate; });
    return stored;
}

QString label(double refreshRate)
{
    const double n = std::round(refreshRate);
    if (std::abs(refreshRate - n) < 0.005) return QStringLiteral("%1 Hz").arg(static_cast<long long>(n));
    return QString::asprintf("%.2f Hz", refreshRate);
}

}  // namespace DisplayScaling
