#pragma once

#include "Base/Geometry.h"

#include <QByteArray>

#include <optional>

// Facts about copied image data, read from the content itself (never from a name or extension).
// No shared state; any thread.
namespace ClipboardImage {

// GIF data with more than one frame.
bool isAnimatedGIF(const QByteArray& data);

// The size in pixels as the image is shown upright, read from the header without decoding the
// pixels: width and height swapped when the stored orientation turns the image a quarter turn.
// Absent for data that is not a readable image or states no positive size.
std::optional<Size> size(const QByteArray& data);

} // namespace ClipboardImage
