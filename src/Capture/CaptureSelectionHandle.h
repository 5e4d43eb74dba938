#pragma once

#include <array>

// The eight handles of a rectangle selection. Top is the edge with the larger y (the canvas's y
// grows upwards).
enum class CaptureSelectionHandle { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

// Every handle, in declaration order.
inline constexpr std::array<CaptureSelectionHandle, 8> allCaptureSelectionHandles{
    CaptureSelectionHandle::left,       CaptureSelectionHandle::right,      CaptureSelectionHandle::top,
    CaptureSelectionHandle::bottom,     CaptureSelectionHandle::topLeft,    CaptureSelectionHandle::topRight,
    CaptureSelectionHandle::bottomLeft, CaptureSelectionHandle::bottomRight};
