#pragma once

#include "ClipboardStore/ClipboardItem.h"

#include <QString>

#include <optional>

// The arithmetic of the preview's image section: the picture's aspect ratio and the most height it
// may take, which item plays as an animated GIF, and the size line under the picture.
namespace ClipboardPreviewImageLayout {

inline constexpr double maxHeight = 240;
inline constexpr double expandedTextFactor = 0.48;
inline constexpr double otherFactor = 0.78;

// W / H, each side taken from the item when recorded and at least 2, else counted as 1.
double aspectRatio(const ClipboardItem& item);
// min(readerHeight × f, 240), f = 0.48 while recognised text is shown expanded, else 0.78.
double maxPictureHeight(double readerHeight, bool hasRecognisedText, bool collapsed);
// The item carries recognised text that is not empty (blanks count as text).
bool hasRecognisedText(const ClipboardItem& item);
// The stored image file's name ends in ".gif" in any case; the content is not looked at.
bool isGIF(const ClipboardItem& item);
// "图片 W×H" or "动图 W×H" when both sides are recorded.
std::optional<QString> sizeLine(const ClipboardItem& item);

}  // namespace ClipboardPreviewImageLayout
