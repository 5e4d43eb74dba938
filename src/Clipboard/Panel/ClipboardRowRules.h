#pragma once

#include "ClipboardStore/ClipboardItem.h"

#include <QSizeF>
#include <QString>

// The two pure rules a history row is drawn by, shared with the list's height estimate: the
// one-line preview of a text and the frame of a picture's thumbnail.
namespace ClipboardRowRules {

// The first 400 user-perceived characters, split at every white-space character (line breaks
// included), empty pieces dropped and the rest joined with single spaces.
QString preview(const QString& text);

// The thumbnail frame in points: the stored pixel size (72 for a missing side, at least 1),
// shrunk to fit 220 × 72 and never enlarged, each side then raised to at least 24.
QSizeF thumbnailSize(const ClipboardItem& item);

}  // namespace ClipboardRowRules
