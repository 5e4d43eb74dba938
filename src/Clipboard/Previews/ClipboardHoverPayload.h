#pragma once

#include "Clipboard/Store/ClipboardItem.h"

#include <QString>

#include <optional>

// What the hover card shows for one history item. So far only its reader of the beginning of a
// small text file, which the preview pane's file section shares.
struct ClipboardHoverPayload {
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
