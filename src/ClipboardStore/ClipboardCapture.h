#pragma once

#include "Base/Geometry.h"
#include "ClipboardStore/ClipboardItem.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardStore/SyncPlatform.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>

// One new piece of clipboard content that the watcher or the controller hands to the store.
struct ClipboardCapture {
    ClipboardItem::Kind kind = ClipboardItem::Kind::text;
    std::optional<QString> text;
    // Other representations of copied text: pasteboard type to its bytes.
    std::map<QString, QByteArray> extras;
    std::optional<QByteArray> png;
    std::optional<QByteArray> tiff;
    std::optional<QByteArray> gif;
    std::optional<Size> imageSize;  // pixels
    std::optional<QList<QUrl>> fileURLs;
    QString fingerprint;
    std::optional<QString> sourceApp;
    std::optional<QString> sourceDeviceID;
    std::optional<QString> sourceDeviceName;
    std::optional<SyncPlatform> sourcePlatform;
    std::optional<RemoteFileInfo> remoteFiles;

    bool operator==(const ClipboardCapture&) const = default;
};
