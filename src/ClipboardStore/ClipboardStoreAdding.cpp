// Adding captures, merging equal ones, the retention limits, clearing and marking as used.
#include "ClipboardStore/ClipboardStore.h"

#include "Base/Log.h"
#include "ClipboardStore/ClipboardJson.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace {

bool fingerprintMatches(const ClipboardItem& item, const QString& fingerprint)
{
    return item.fingerprint == fingerprint || (item.tiffFingerprint && *item.tiffFingerprint == fingerprint);
}

// An image still stored as TIFF that waits for its conversion to PNG.
bool waitsForTIFFConversion(const ClipboardItem& item, const std::set<QUuid>& failedArchives)
{
    return item.imageFile && item.imageFile->endsWith(QStringLiteral(".tiff")) && !failedArchives.count(item.id);
}

bool isTrimCandidate(const ClipboardItem& item) { return !item.pinned && !item.groupID; }

}  // namespace

QString ClipboardStore::fingerprint(const std::vector<QByteArray>& parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& part : parts) hash.addData(part);
    return QString::fromLatin1(hash.result().toHex());
}

void ClipboardStore::add(const ClipboardCapture& capture, int maxItems, int maxDays, bool keepDuplicates, WallTime now)
{
    if (m_backgroundLoad) {
        // Added once the loaded history is in place, so that it merges and trims against it.
        m_afterLoad.push_back(
            [this, capture, maxItems, maxDays, keepDuplicates, now] { add(capture, maxItems, maxDays, keepDuplicates, now); });
        return;
    }
    if (maxDays > 0 || m_maxUnpinnedItems != maxItems) trim(maxItems, maxDays, now);

    const std::vector<ClipboardItem>& all = items();
    if (!keepDuplicates) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (fingerprintMatches(all[i], capture.fingerprint)) return mergeCapture(i, capture, now);
        }
    } else if (!all.empty()) {
        std::size_t newest = 0;
        for (std::size_t i = 1; i < all.size(); ++i)
            if (all[i].lastUsed > all[newest].lastUsed) newest = i;
        const Duration apart = all[newest].lastUsed > now ? all[newest].lastUsed - now : now - all[newest].lastUsed;
        if (fingerprintMatches(all[newest], capture.fingerprint) && apart <= seconds(0.5))
            return mergeCapture(newest, capture, now);
    }

    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = capture.kind;
    item.text = capture.text;
    item.fileURLs = capture.fileURLs;
    item.fingerprint = capture.fingerprint;
    item.sourceApp = capture.sourceApp;
    item.sourceDeviceID = capture.sourceDeviceID;
    item.sourceDeviceName = capture.sourceDeviceName;
    item.sourcePlatform = capture.sourcePlatform;
    item.remoteFiles = capture.remoteFiles;
    item.created = item.lastUsed = now;

    QString error;
    bool written = writeImage(item, capture, &error);
    if (written) {
        if (auto extras = writeExtras(capture.extras, item.id, &error)) {
            item.extraFiles = std::move(*extras);
        } else {
            written = false;
        }
    }
    if (!written) {
        Log::clipboard().error(QStringLiteral("保存剪贴板内容失败：") + error);
        removeFiles(item);
        return;
    }

    std::vector<ClipboardItem> next = items();
    next.push_back(std::move(item));
    setItems(std::move(next));
    trim(maxItems, maxDays, now);
    scheduleSave();
    indexNextImage();
    if (capture.tiff) archiveNextTIFF();
}

bool ClipboardStore::writeImage(ClipboardItem& item, const ClipboardCapture& capture, QString* error)
{
    const QByteArray* bytes = nullptr;
    QString extension;
    if (capture.gif) {
        bytes = &*capture.gif;
        extension = QStringLiteral(".gif");
    } else if (capture.png) {
        bytes = &*capture.png;
        extension = QStringLiteral(".png");
    } else if (capture.tiff) {
        bytes = &*capture.tiff;
        extension = QStringLiteral(".tiff");
    }
    if (!bytes) return true;

    if (m_directory.isEmpty()) {
        *error = QStringLiteral("没有存放剪贴板历史的文件夹");
        return false;
    }
    if (const Status created = ensureBlobsFolder(); !created) {
        *error = created.error;
        return false;
    }
    const QString name = ClipboardJson::uuidText(item.id) + extension;
    if (const Status status = m_files->write(blobsDirectory() + QLatin1Char('/') + name, *bytes); !status) {
        *error = status.error;
        return false;
    }
    item.imageFile = name;
    if (capture.imageSize) {
        item.imageWidth = std::int64_t(std::trunc(capture.imageSize->width));
        item.imageHeight = std::int64_t(std::trunc(capture.imageSize->height));
    }
    return true;
}

void ClipboardStore::mergeCapture(std::size_t index, const ClipboardCapture& capture, WallTime now)
{
    ClipboardItem item = items()[index];
    if (capture.kind == ClipboardItem::Kind::text && (!capture.extras.empty() || !item.extraFiles.empty())) {
        QString error;
        std::optional<std::map<QString, QString>> extras = writeExtras(capture.extras, QUuid::createUuid(), &error);
        if (!extras) {
            Log::clipboard().error(QStringLiteral("保存剪贴板格式失败：") + error);
            return;
        }
        for (const auto& [type, name] : item.extraFiles) m_replacedFiles.insert(name);
        item.extraFiles = std::move(*extras);
    }
    item.sourceApp = capture.sourceApp;
    item.sourceDeviceID = capture.sourceDeviceID;
    item.sourceDeviceName = capture.sourceDeviceName;
    item.sourcePlatform = capture.sourcePlatform;
    if (capture.kind == ClipboardItem::Kind::files) {
        if (capture.fileURLs && !capture.fileURLs->isEmpty()) {
            item.fileURLs = capture.fileURLs;
            item.remoteFiles.reset();
        } else if (capture.remoteFiles) {
            item.remoteFiles = capture.remoteFiles;
        }
    }
    item.lastUsed = now;
    m_indexes.erase(item.id);

    std::vector<ClipboardItem> next = items();
    next[index] = std::move(item);
    setItems(std::move(next));
    scheduleSave();
}

void ClipboardStore::trim(int maxItems, int maxDays, WallTime now)
{
    if (m_backgroundLoad) {
        m_afterLoad.push_back([this, maxItems, maxDays, now] { trim(maxItems, maxDays, now); });
        return;
    }
    if (m_maxUnpinnedItems != maxItems) m_cachedSortedItems.reset();
    m_maxUnpinnedItems = maxItems;

    const std::vector<ClipboardItem>& all = items();
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (isTrimCandidate(all[i])) candidates.push_back(i);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return all[a].lastUsed > all[b].lastUsed; });

    std::vector<bool> marked(all.size(), false);
    std::vector<std::size_t> remaining;
    const WallTime cutoff = now - std::chrono::duration_cast<Duration>(std::chrono::seconds(std::int64_t(maxDays) * 86'400));
    for (std::size_t i : candidates) {
        const WallTime reference = std::max(all[i].lastPasted.value_or(WallTime::min()), all[i].lastUsed);
        if (maxDays > 0 && reference < cutoff) {
            marked[i] = true;
        } else {
            remaining.push_back(i);
        }
    }

    const std::size_t limit = std::size_t(std::max(maxItems, 0));
    if (remaining.size() > limit) {
        std::vector<bool> kept(all.size(), false);
        bool windowWaits = false;
        for (std::size_t k = 0; k < limit; ++k) {
            kept[remaining[k]] = true;
            windowWaits = windowWaits || waitsForTIFFConversion(all[remaining[k]], m_failedArchives);
        }
        if (windowWaits) {
            std::size_t ready = 0;
            for (std::size_t k = 0; k < remaining.size() && ready < limit; ++k) {
                if (waitsForTIFFConversion(all[remaining[k]], m_failedArchives)) continue;
                kept[remaining[k]] = true;
                ++ready;
            }
        }
        for (std::size_t i : remaining)
            if (!kept[i]) marked[i] = true;
    }

    if (std::find(marked.begin(), marked.end(), true) == marked.end()) return;
    std::vector<ClipboardItem> next;
    next.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!marked[i]) {
            next.push_back(all[i]);
            continue;
        }
        removeFiles(all[i]);
        m_indexes.erase(all[i].id);
    }
    setItems(std::move(next));
    scheduleSave();
}

void ClipboardStore::clearUnpinned()
{
    std::vector<ClipboardItem> removed;
    std::vector<ClipboardItem> kept;
    for (const ClipboardItem& item : items()) (isTrimCandidate(item) ? removed : kept).push_back(item);
    if (removed.empty()) return;

    recordUndo(removed, std::nullopt, std::nullopt);
    for (const ClipboardItem& item : removed) removeFiles(item);
    std::set<QUuid> remainingIDs;
    for (const ClipboardItem& item : kept) remainingIDs.insert(item.id);
    setItems(std::move(kept));
    m_indexes.eraseIf([&](const auto& entry) { return !remainingIDs.count(entry.first); });
    scheduleSave();
}

void ClipboardStore::markUsed(const std::vector<QUuid>& ids, bool keepPlace, WallTime now)
{
    const std::set<QUuid> wanted(ids.begin(), ids.end());
    std::vector<ClipboardItem> next = items();
    bool changed = false;
    for (ClipboardItem& item : next) {
        if (!wanted.count(item.id)) continue;
        if (item.lastPasted != now) {
            item.lastPasted = now;
            changed = true;
        }
        if (!keepPlace && item.lastUsed != now) {
            item.lastUsed = now;
            changed = true;
        }
    }
    if (!changed) return;
    setItems(std::move(next));
    scheduleSave();
}

void ClipboardStore::completeRemoteFiles(const QUuid& transferID, const QList<QUrl>& localURLs)
{
    if (localURLs.isEmpty()) return;
    if (m_backgroundLoad) {
        m_afterLoad.push_back([this, transferID, localURLs] { completeRemoteFiles(transferID, localURLs); });
        return;
    }
    const std::vector<ClipboardItem>& all = items();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ClipboardItem& item) {
        return item.remoteFiles && item.remoteFiles->transferID == transferID;
    });
    if (found == all.end()) return;

    QStringList paths;
    for (const QUrl& url : localURLs) paths.append(url.isLocalFile() ? url.toLocalFile() : url.path());
    std::vector<ClipboardItem> next = all;
    ClipboardItem& item = next[std::size_t(found - all.begin())];
    item.fileURLs = localURLs;
    item.remoteFiles.reset();
    item.fingerprint = fingerprint({QByteArrayLiteral("files"), paths.join(QChar(0)).toUtf8()});
    m_indexes.erase(item.id);
    setItems(std::move(next));
    scheduleSave();
}
