#include "ClipboardSync/SyncFileRegistry.h"

#include "ClipboardSync/SyncPathSanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

namespace {

// Milliseconds since 1970, rounded to the nearest, halves away from zero.
std::int64_t roundedMilliseconds(WallTime time)
{
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    constexpr std::int64_t perMs = 1'000'000;
    return ns >= 0 ? (ns + perMs / 2) / perMs : -((-ns + perMs / 2) / perMs);
}

QString standardisedLocalPath(const QUrl& url)
{
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    if (!QDir::isAbsolutePath(path)) return {};
    return QDir::cleanPath(path);
}

}  // namespace

std::optional<SyncFileRegistry::ItemProperties> SyncFileRegistry::readProperties(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    ItemProperties properties;
    properties.isDirectory = S_ISDIR(st.st_mode);
    properties.isSymbolicLink = S_ISLNK(st.st_mode);
    properties.size = std::int64_t(st.st_size);
    properties.modified = WallTime(std::chrono::duration_cast<WallTime::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return properties;
}

SyncFileRegistry::SyncFileRegistry(const Clock& clock, PropertyReader properties)
    : m_clock(clock), m_properties(properties ? std::move(properties) : PropertyReader(&readProperties))
{
}

bool SyncFileRegistry::isPackage(const QString& folder)
{
    if (!folder.endsWith(QLatin1String(".app"))) return false;
    struct stat st { };
    const QByteArray info = QFile::encodeName(folder + QStringLiteral("/Contents/Info.plist"));
    return ::lstat(info.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString SyncFileRegistry::uniqueTopName(const QString& name, QSet<QString>& used)
{
    QString clean = SyncPathSanitizer::sanitizeSegment(name);
    if (clean.isEmpty()) clean = QStringLiteral("file");
    if (!used.contains(clean)) {
        used.insert(clean);
        return clean;
    }
    // The extension follows the last dot that is neither the first nor the last character.
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot + 1 < clean.size();
    const QString stem = hasExtension ? clean.left(dot) : clean;
    const QString extension = hasExtension ? clean.mid(dot) : QString();
    for (qint64 n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!used.contains(candidate)) {
            used.insert(candidate);
            return candidate;
        }
    }
}

SyncExpected<SharedFileBatch, SyncFileRegistry::ExportError> SyncFileRegistry::registerURLs(const QList<QUrl>& urls,
                                                                                            const QUuid& transferID)
{
    const WallTime now = m_clock.wallNow();
    SharedFileBatch batch;
    batch.transferID = transferID;
    QSet<QString> used;

    auto modifiedMs = [&](const ItemProperties& p) { return roundedMilliseconds(p.modified.value_or(now)); };
    auto fileSize = [](const ItemProperties& p) { return p.isDirectory ? 0 : std::max<std::int64_t>(p.size.value_or(0), 0); };
    auto append = [&](const QString& relativePath, const ItemProperties& p, const QString& path) {
        const auto index = std::int64_t(batch.entries.size());
        batch.entries.push_back(SharedFileEntry{index, relativePath, p.isDirectory, fileSize(p), modifiedMs(p)});
        batch.indexToURL.push_back(QUrl::fromLocalFile(path));
    };
    // Counts a file against the size limit; false when the total now passes it.
    auto addSize = [&](const ItemProperties& p) {
        batch.totalBytes += fileSize(p);
        return batch.totalBytes <= maxTotalBytes;
    };
    auto full = [&] { return batch.entries.size() >= std::size_t(maxEntries); };

    for (const QUrl& url : urls) {
        const QString path = standardisedLocalPath(url);
        if (path.isEmpty()) continue;
        const std::optional<ItemProperties> properties = m_properties(path);
        if (!properties || properties->isSymbolicLink) continue;
        const QString top = uniqueTopName(QFileInfo(path).fileName(), used);

        if (!properties->isDirectory) {
            if (full()) return ExportError::tooManyEntries;
            if (!addSize(*properties)) return ExportError::totalSizeExceeded;
            append(top, *properties, path);
            continue;
        }

        if (full()) return ExportError::tooManyEntries;
        append(top, *properties, path);
        namespace fs = std::filesystem;
        std::error_code ec;
        // Links are never followed: the walk only descends into real folders.
        fs::recursive_directory_iterator it(fs::path(QFile::encodeName(path).toStdString()),
                                            fs::directory_options::skip_permission_denied, ec);
        if (ec) continue;  // listed as an empty folder
        const QString base = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const QString itemPath = QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(it->path().native())));
            if (!itemPath.startsWith(base) || itemPath.size() == base.size()) continue;
            const std::optional<ItemProperties> item = m_properties(itemPath);
            if (!item || item->isSymbolicLink) continue;
            // A package is one item: listed, never entered.
            if (item->isDirectory && isPackage(itemPath)) it.disable_recursion_pending();
            if (full()) return ExportError::tooManyEntries;
            if (!item->isDirectory && !addSize(*item)) return ExportError::totalSizeExceeded;
            append(top + QLatin1Char('/') + itemPath.mid(base.size()), *item, itemPath);
        }
    }
    if (batch.entries.empty()) return ExportError::emptySelection;
    batch.createdAt = now;

    m_state.withLock([&](State& state) {
        if (!state.batches.contains(transferID)) state.order.push_back(transferID);
        state.batches.insert(transferID, batch);
        while (state.order.size() > std::size_t(keptBatches)) {
            state.batches.remove(state.order.front());
            state.order.pop_front();
        }
    });
    return batch;
}

std::optional<QUrl> SyncFileRegistry::fileURL(const QUuid& transferID, std::int64_t fileIndex) const
{
    return m_state.withLock([&](const State& state) -> std::optional<QUrl> {
        const auto found = state.batches.constFind(transferID);
        if (found == state.batches.cend() || fileIndex < 0 || fileIndex >= std::int64_t(found->indexToURL.size()))
            return std::nullopt;
        return found->indexToURL[std::size_t(fileIndex)];
    });
}
