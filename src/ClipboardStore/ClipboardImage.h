#pragma once

#include "Base/BoundedFile.h"
#include "Base/Geometry.h"

#include <QByteArray>
#include <QString>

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

// The image as PNG data, from any format the image readers know (TIFF above all). The stored
// orientation is applied to the pixels, so the PNG stands upright with the size size() reports.
// A resolution the source states other than 72 dpi is carried; otherwise the PNG states none.
// Absent for unreadable data and for images the bounded decoder refuses.
std::optional<QByteArray> png(const QByteArray& data);

// The largest image file read back from the history's "blobs" folder: a capture keeps at most
// ClipboardWatcher::maxImageBytes, and the PNG made of a TIFF or received from a peer stays well
// below twice that.
inline constexpr qint64 fileReadLimit = qint64(64) << 20;

// The bytes of one image file of the history, read through BoundedFile: a FIFO, a link, a folder
// or a file above fileReadLimit in its place is refused at once, never waited on or read whole.
BoundedFile::Contents readFile(const QString& path);

}  // namespace ClipboardImage
