#pragma once

// The eight handles of a rectangle selection. Top is the edge with the larger y (the canvas's y
// grows upwards).
enum class CaptureSelectionHandle { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };
