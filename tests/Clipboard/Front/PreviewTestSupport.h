#pragma once

#include "ClipboardStore/ClipboardItem.h"

#include <QStringList>

// A files item naming local paths (none: an empty list), with a fresh id.
inline ClipboardItem previewFilesItem(const QStringList& paths)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::files;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    item.fileURLs = urls;
    return item;
}
