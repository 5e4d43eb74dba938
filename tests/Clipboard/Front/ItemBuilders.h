#pragma once

#include "ClipboardStore/ClipboardItem.h"

// History items built directly (not through the store) for the export and item-action tests.
inline ClipboardItem makeTextItem(const QString& text, std::optional<QString> note = std::nullopt)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::text;
    item.text = text;
    item.note = std::move(note);
    return item;
}

// An empty list leaves the item without file URLs.
inline ClipboardItem makeFilesItem(const QList<QUrl>& urls, std::optional<RemoteFileInfo> remote = std::nullopt)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::files;
    if (!urls.isEmpty()) item.fileURLs = urls;
    item.remoteFiles = std::move(remote);
    return item;
}
