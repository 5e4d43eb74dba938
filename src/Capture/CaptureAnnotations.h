#pragma once

#include "Capture/CaptureMark.h"

#include <vector>

// The annotations of a picture: its marks in drawing order. Empty for a fresh image.
struct CaptureAnnotations {
    std::vector<CaptureMark> marks;
    bool operator==(const CaptureAnnotations&) const = default;
};
