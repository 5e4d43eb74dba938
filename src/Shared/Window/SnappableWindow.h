#pragma once

#include "Base/Geometry.h"

#include <cstdint>
#include <optional>

// A window that can be read, moved, resized and minimised: another application's window reached
// through accessibility (WindowElement) or one of the program's own (OwnWindow). Frames are in
// accessibility coordinates (origin at the top-left corner of the primary display, y downwards).
class SnappableWindow {
public:
    virtual ~SnappableWindow() = default;

    // The window server's number for the window; absent when it cannot be learned.
    virtual std::optional<std::uint32_t> windowID() const = 0;
    virtual std::optional<Rect> frame() const = 0;
    virtual bool isResizable() const = 0;
    virtual bool isFullScreen() const = 0;
    // Moves the window to the rectangle's origin and, with `resize`, gives it the rectangle's size;
    // returns the frame the window has afterwards.
    virtual std::optional<Rect> setFrame(const Rect& rect, bool resize) = 0;
    virtual void minimize() = 0;

    std::optional<Rect> setFrame(const Rect& rect) { return setFrame(rect, true); }
};
