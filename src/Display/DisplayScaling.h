#pragma once

#include "Platform/DisplayConfiguration.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The sharp scaling choices of a display and the refresh rates at the size it uses, reduced from
// the modes the system lists. Only modes that give sharp text count: HiDPI modes (pixel size exactly
// twice the point size) whose backing store is at least as wide as the panel, and the panel's own
// one-to-one mode. Free of side effects.
namespace DisplayScaling {

// One display mode as the system reports it.
struct ModeSpec {
    // The desktop's size in points, and the backing store's size in pixels.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double refreshRate = 0;
    bool isNative = false;
    bool isDefault = false;
    // Interlaced, never shown or stretched.
    bool isUnusual = false;
    std::optional<std::int32_t> modeID;
    bool operator==(const ModeSpec&) const = default;

    bool isHiDPI() const { return pixelWidth == width * 2 && pixelHeight == height * 2; }
    // The system's mode object, read.
    static ModeSpec from(const DisplayConfiguration::Mode& mode);
};

// One scaling choice: the panel's native pixel width over the mode's point width, in per cent.
struct Option {
    int percent = 0;
    ModeSpec mode;
    // The mode's position in the list the options were built from.
    int index = 0;
    bool operator==(const Option&) const = default;
    // "WIDTHxHEIGHT" of the mode's point size; unique among one display's options.
    QString id() const;
};

// One refresh rate at the size in use.
struct RefreshOption {
    double rate = 0;
    int index = 0;
    std::optional<std::int32_t> modeID;
    bool operator==(const RefreshOption&) const = default;
    // The rate with two decimals ("60.00"); unique among one display's refresh options.
    QString id() const;
};

struct NativeSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const NativeSize&) const = default;
};

// The panel's size in pixels: the first native mode that is not HiDPI, else the first native mode,
// else the largest one-to-one mode (by width), else the largest mode; none for no modes.
std::optional<NativeSize> nativeSize(const std::vector<ModeSpec>& modes);
// The sharp choices, one per point size (the mode closest to `preferredRefresh` standing for it),
// ascending by percent.
std::vector<Option> options(const std::vector<ModeSpec>& modes, double preferredRefresh);
// The refresh rates of the modes of exactly the current mode's size, one per rate (the current mode
// keeping its place), highest first.
std::vector<RefreshOption> refreshOptions(const std::vector<ModeSpec>& modes, const ModeSpec& current);
// "60 Hz" for a whole rate, else "59.94 Hz".
QString label(double refreshRate);

// The rate with two decimals, as the identities of refresh options are written.
QString rateKey(double rate);

}  // namespace DisplayScaling
