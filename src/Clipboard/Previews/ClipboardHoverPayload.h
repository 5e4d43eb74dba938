#pragma once

#include "ClipboardStore/ClipboardItem.h"

#include "Base/Geometry.h"

#include <QString>
#include <QUrl>

#include <optional>

class ClipboardImageCache;

// What the hover card shows for one history item: the item, its stored image, the cache to draw
// pictures through and, for a files item, the beginning of its one text file. The snippet reader is
// shared with the preview pane's file section.
struct ClipboardHoverPayload {
    ClipboardItem item;
    std::optional<QUrl> imageURL;
    ClipboardImageCache* cache = nullptr;
    std::optional<QString> fileTextSnippet;

    // The size the card asks for, in points (the hover preview clamps and places it).
    Size preferredSize() const;

    // The most bytes read, and the largest file read at all.
    static constexpr qint64 snippetByteLimit = 4096;
    static constexpr qint64 snippetFileSizeLimit = 524'288;

    // The lower-case extensions whose files count as text.
    static const QSet<QString>& snippetExtensions();

    // The beginning (at most 4,096 bytes, decoded as UTF-8 as a whole) of the one local text file
    // of a files item that is not waiting for a peer; absent for anything else: several files, a
    // folder, an extension outside the list, a file that is empty or over 512 KiB, bytes that are
    // not UTF-8 (also a character cut at the limit). Only a regular file is read, and opening never
    // waits: a FIFO, a device or a link to one gives no text at once. Any thread.
    static std::optional<QString> readTextFileSnippet(const ClipboardItem& item);
};
