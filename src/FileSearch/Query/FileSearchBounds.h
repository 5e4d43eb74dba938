#pragma once

#include <optional>

// One custom range of dates (seconds since 1970) or sizes (bytes); both ends inclusive, an
// absent end unbounded.
struct FileSearchBounds {
    std::optional<double> lower;
    std::optional<double> upper;

    bool operator==(const FileSearchBounds&) const = default;
};
