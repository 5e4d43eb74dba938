#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class SerialQueue;

// Finds e-mail addresses and mainland-China mobile numbers in an image, for the capture's assisted
// redaction: the text is recognised line by line and the matching parts come back as pixel
// rectangles, slightly enlarged. Any thread.
namespace CaptureRedaction {

// [x, y, width, height] in image pixels, origin at the lower-left corner, y upward.
using Rect = std::array<double, 4>;

// The serial queue "Tovrane.CaptureRedaction" on which the capture canvas runs its scans.
SerialQueue& queue();

// The ranges (UTF-16 start, length) of `text` that the contact pattern matches, in order.
QList<std::pair<int, int>> contactMatches(const QString& text);

// The rectangles of every match in the image, by line, then by match within the line; none when
// the recognition cannot run (the reason in `error`).
std::optional<QList<Rect>> recognizeInProcess(const QImage& image, QString* error = nullptr);

}  // namespace CaptureRedaction
