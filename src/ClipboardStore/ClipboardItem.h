#pragma once

#include "Base/BoxedMap.h"
#include "Base/BoxedOptional.h"
#include "Base/Scheduler.h"
#include "ClipboardStore/ClipboardColorInfo.h"
#include "ClipboardStore/ClipboardFingerprint.h"
#include "ClipboardStore/ClipboardNoteColor.h"
#include "ClipboardStore/CompactText.h"
#include "ClipboardStore/RemoteFileInfo.h"
#include "ClipboardStore/SyncPlatform.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>

// One stored history entry: a text, an image or a set of files, with its metadata. A plain
// value, compared field by field (dates to the precision held in memory) and identified by `id`.
// Payload bytes never sit in the item: it names its payload files in the store's "blobs" folder.
// Histories hold many thousands of items, so fields most items leave out are boxed: each costs a
// pointer when absent.
struct ClipboardItem {
    enum class Kind : std::uint8_t { text, image, files };

    QUuid id;
    Kind kind = Kind::text;
    bool pinned = false;
    // A false read from a file stays false and means the same as absent.
    std::optional<bool> masked;
    std::optional<ClipboardNoteColor> noteColor;
    std::optional<SyncPlatform> sourcePlatform;
    // Kept compact (see CompactText): most of a history's memory is its texts.
    std::optional<CompactText> text;
    BoxedOptional<QString> imageText;
    // Other representations of the text: pasteboard type to payload file name.
    BoxedMap<std::map<QString, QString>> extraFiles;
    BoxedOptional<QString> imageFile;
    BoxedOptional<std::int64_t> imageWidth;
    BoxedOptional<std::int64_t> imageHeight;
    BoxedOptional<QList<QUrl>> fileURLs;
    ClipboardFingerprint fingerprint;
    BoxedOptional<QString> tiffFingerprint;
    WallTime created;
    WallTime lastUsed;
    std::optional<QString> sourceApp;
    BoxedOptional<QString> note;
    BoxedOptional<QUuid> groupID;
    BoxedOptional<std::int64_t> manualOrder;
    BoxedOptional<WallTime> lastPasted;
    BoxedOptional<QString> sourceDeviceID;
    BoxedOptional<QString> sourceDeviceName;
    BoxedOptional<RemoteFileInfo> remoteFiles;

    bool operator==(const ClipboardItem&) const = default;

    // A files item whose files are still on the peer: no local URL, and a manifest.
    bool isPendingRemoteFiles() const;
    // A text of at most 4096 UTF-8 bytes that, trimmed, is one http(s) URL with a host.
    bool isWebLink() const;
    // A files item, not pending, with at least one URL, every one a file with an image extension.
    bool isImageFilesOnly() const;
    // The names to show for a files item: each URL's last path component, else the manifest's
    // top-level names.
    QStringList fileNames() const;
    // The text read as a colour value; absent for masked and non-text items.
    std::optional<ClipboardColorInfo> colorInfo() const;

    // The lower-case extensions that count as image files.
    static const QSet<QString>& imageFileExtensions();

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);
};
