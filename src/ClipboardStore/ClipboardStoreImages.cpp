// Background work on image items: converting TIFF payloads to PNG, and the text in images.
#include "ClipboardStore/ClipboardStore.h"

#include "ClipboardStore/ClipboardImage.h"
#include "Extraction/ContentExtractor.h"
#include "Extraction/ThreadPriority.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace {

const QString tiffExtension = QStringLiteral(".tiff");

bool hasTIFFPayload(const ClipboardItem& item) { return item.imageFile && item.imageFile->endsWith(tiffExtension); }

// Reads the TIFF, writes it as PNG beside it and gives the PNG's fingerprint; absent when any step
// fails. Runs off the main thread and touches nothing of the store.
std::optional<QString> convertTIFF(ClipboardStoreFiles& files, const QString& source, const QString& target)
{
    const ClipboardStoreFiles::ReadResult tiff = files.read(source);
    if (!tiff.data) return std::nullopt;
    const std::optional<QByteArray> png = ClipboardImage::png(*tiff.data);
    if (!png) return std::nullopt;
    if (!files.write(target, *png)) return std::nullopt;
    return ClipboardStore::fingerprint({QByteArrayLiteral("image"), *png});
}

bool isSymbolicLink(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// MARK: Conversion of TIFF images

void ClipboardStore::archiveNextTIFF()
{
    if (m_archivingTIFF) return;
    QUuid id;
    QString source;
    QString target;
    for (const ClipboardItem& item : items()) {
        if (!hasTIFFPayload(item) || m_failedArchives.count(item.id)) continue;
        const std::optional<QString> from = blobPath(*item.imageFile);
        const std::optional<QString> to = blobPath(item.imageFile->chopped(tiffExtension.size()) + QStringLiteral(".png"));
        if (!from || !to) {
            // A name that is no file of "blobs" (or no folder at all): nothing to convert.
            m_failedArchives.insert(item.id);
            continue;
        }
        id = item.id;
        source = *from;
        target = *to;
        break;
    }
    if (id.isNull()) return;

    m_archivingTIFF = true;
    std::weak_ptr<bool> alive = m_lifetime;
    m_conversionQueue->async([this, alive, files = m_files, id, source, target] {
        if (alive.expired()) return;
        ThreadPriority::lowerCurrentThread(ThreadPriority::Level::utility);
        std::optional<QString> fingerprint = convertTIFF(*files, source, target);
        MainQueue::async([this, alive, id, source, target, fingerprint = std::move(fingerprint)] {
            if (alive.lock()) applyConversion(id, source, target, fingerprint);
        });
    });
}

void ClipboardStore::applyConversion(const QUuid& id, const QString& sourcePath, const QString& targetPath,
                                     const std::optional<QString>& fingerprint)
{
    const std::vector<ClipboardItem>& all = items();
    const auto converted = std::find_if(all.begin(), all.end(), [&](const ClipboardItem& item) { return item.id == id; });
    if (converted == all.end()) {
        // Removed meanwhile (its TIFF went with it): the new PNG has no owner.
        m_files->remove(targetPath);
        return finishConversion();
    }
    if (!fingerprint) {
        m_failedArchives.insert(id);
        return finishConversion();
    }

    m_replacedFiles.insert(QFileInfo(sourcePath).fileName());
    const std::size_t i = std::size_t(converted - all.begin());
    std::vector<ClipboardItem> next = all;
    const ClipboardItem c = next[i];
    const auto equal = std::find_if(
        next.begin(), next.end(), [&](const ClipboardItem& item) { return item.id != c.id && item.fingerprint == *fingerprint; });

    if (equal == next.end()) {
        ClipboardItem& item = next[i];
        item.imageFile = QFileInfo(targetPath).fileName();
        item.tiffFingerprint = item.fingerprint;
        item.fingerprint = *fingerprint;
        setItems(std::move(next));
        scheduleSave();
        return finishConversion();
    }

    // The history already holds this picture as PNG: that item absorbs the converted one.
    ClipboardItem& o = *equal;
    if (c.lastUsed > o.lastUsed) {
        o.lastUsed = c.lastUsed;
        o.sourceApp = c.sourceApp;
    }
    o.tiffFingerprint = c.fingerprint;
    o.pinned = o.pinned || c.pinned;
    if (!o.groupID) o.groupID = c.groupID;
    if (!o.imageText && c.imageText) {
        o.imageText = c.imageText;
        m_indexes.erase(o.id);
    }
    if (c.note && c.note != o.note) {
        o.note = o.note ? *o.note + QStringLiteral(" / ") + *c.note : *c.note;
        m_indexes.erase(o.id);
    }
    next.erase(next.begin() + std::ptrdiff_t(i));
    m_indexes.erase(c.id);
    setItems(std::move(next));
    m_files->remove(targetPath);
    scheduleSave();
    finishConversion();
}

void ClipboardStore::finishConversion()
{
    m_archivingTIFF = false;
    // Trimming spares items whose TIFF waits for conversion; the limit applies again now.
    if (m_maxUnpinnedItems) trim(*m_maxUnpinnedItems, 0, m_scheduler.wallNow());
    archiveNextTIFF();
    indexNextImage();
}

// MARK: Text in images

void ClipboardStore::recognizedText(const QUuid& id, const std::optional<QString>& fingerprint, TextCompletion completion)
{
    auto answer = [&completion](std::optional<QString> text) {
        if (completion) completion(std::move(text));
    };
    const std::vector<ClipboardItem>& all = items();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ClipboardItem& item) {
        if (item.kind != ClipboardItem::Kind::image) return false;
        if (item.id == id) return true;
        return fingerprint && (item.fingerprint == *fingerprint || item.tiffFingerprint == *fingerprint);
    });
    if (found == all.end()) return answer(std::nullopt);
    const ClipboardItem record = *found;
    if (record.imageText) return answer(record.imageText);

    // A read already running for the item (or for the id asked about) answers this request too.
    for (const QUuid& key : {record.id, id}) {
        if (const auto pending = m_pendingReads.find(key); pending != m_pendingReads.end()) {
            pending->second->waiters.push_back(std::move(completion));
            return;
        }
    }

    if (!record.imageFile) return answer(std::nullopt);
    QString name = *record.imageFile;
    if (hasTIFFPayload(record)) {
        // Converted meanwhile: read the PNG that replaced the TIFF.
        const auto current = std::find_if(all.begin(), all.end(), [&](const ClipboardItem& item) {
            return item.id == record.id || item.tiffFingerprint == record.fingerprint;
        });
        if (current != all.end() && current->imageFile) name = *current->imageFile;
    }
    const std::optional<QString> path = blobPath(name);
    if (!path) {
        // A name that is no file of "blobs": it can never be read.
        if (m_recognizesImages) m_failedImages.insert(record.id);
        return answer(std::nullopt);
    }

    auto pending = std::make_shared<PendingRead>();
    pending->waiters.push_back(std::move(completion));
    m_pendingReads[record.id] = std::move(pending);
    startRead(record.id, record.fingerprint, *path);
}

void ClipboardStore::startRead(const QUuid& recordID, const QString& fingerprint, const QString& path)
{
    std::weak_ptr<bool> alive = m_lifetime;
    m_ocrQueue->async([this, alive, reader = m_readImageText, recordID, fingerprint, path] {
        if (alive.expired()) return;
        // The reader opens the file by its path: a symbolic link put in its place is not read through.
        std::optional<QString> text = isSymbolicLink(path) ? std::nullopt : reader(QUrl::fromLocalFile(path));
        MainQueue::async([this, alive, recordID, fingerprint, path, text = std::move(text)] {
            if (alive.lock()) finishRead(recordID, fingerprint, QFileInfo(path).fileName(), text);
        });
    });
}

void ClipboardStore::finishRead(const QUuid& recordID, const QString& fingerprint, const QString& fileName,
                                const std::optional<QString>& text)
{
    std::shared_ptr<PendingRead> pending;
    if (const auto entry = m_pendingReads.find(recordID); entry != m_pendingReads.end()) {
        pending = std::move(entry->second);
        m_pendingReads.erase(entry);
    }
    // The save spared this file while it was read; now it may go.
    if (m_replacedFiles.count(fileName)) scheduleSave();

    const std::vector<ClipboardItem>& all = items();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ClipboardItem& item) {
        return item.id == recordID || item.tiffFingerprint == fingerprint;
    });
    if (found != all.end() && m_recognizesImages) {
        if (text) {
            std::vector<ClipboardItem> next = all;
            ClipboardItem& item = next[std::size_t(found - all.begin())];
            m_indexes.erase(item.id);
            item.imageText = *text;
            setItems(std::move(next));
            scheduleSave();
        } else {
            m_failedImages.insert(found->id);
        }
    }
    if (!pending) return;
    for (TextCompletion& waiter : pending->waiters)
        if (waiter) waiter(text);
}

void ClipboardStore::indexNextImage()
{
    if (!m_recognizesImages || m_recognizing) return;
    const std::vector<ClipboardItem>& all = items();
    const auto picked = std::find_if(all.rbegin(), all.rend(), [&](const ClipboardItem& item) {
        if (item.kind != ClipboardItem::Kind::image || item.imageText || !item.imageFile) return false;
        if (m_failedImages.count(item.id)) return false;
        return !hasTIFFPayload(item) || m_failedArchives.count(item.id) > 0;
    });
    if (picked == all.rend()) return;

    m_recognizing = true;
    std::weak_ptr<bool> alive = m_lifetime;
    MainQueue::async([this, alive, id = picked->id] {
        if (!alive.lock()) return;
        recognizedText(id, std::nullopt, [this, alive](const std::optional<QString>&) {
            if (!alive.lock()) return;
            m_recognizing = false;
            indexNextImage();
        });
    });
}

void ClipboardStore::setRecognizesImages(bool on)
{
    if (on == m_recognizesImages) return;
    m_recognizesImages = on;
    m_failedImages.clear();
    indexNextImage();
}

std::optional<QString> ClipboardStore::defaultReadImageText(const QUrl& url, std::chrono::seconds limit)
{
    const ContentExtractor::WorkerRequest request{ContentExtractor::WorkerRequest::Op::image, url.toLocalFile(), true};
    const ContentExtractor::WorkerOutcome outcome = ContentExtractor::runViaWorker(request, limit, true, false);
    if (outcome.kind != ContentExtractor::WorkerOutcome::Kind::response || !outcome.response->ok) return std::nullopt;
    return outcome.response->text;
}
