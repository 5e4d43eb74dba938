// Keeping the content index in step with the file-name index: the documents it lists are compared
// with the stored rows by modification time and size, new and changed ones queued, and the rows of
// documents that are gone, empty, too large or outside the roots removed.

#include "FileSearch/Content/ContentIndex.h"

#include "Base/Log.h"
#include "Base/ParallelFor.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "Shared/Text.h"

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <type_traits>

namespace {

constexpr qsizetype syncCheckBatch = 512;

QString syncChildPath(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

// The names of one folder's documents, built once while the following paths ask for the same folder.
class PresentNames {
public:
    explicit PresentNames(const IndexedFolders& folders) : m_folders(folders) { }

    bool contains(const QString& path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return false;
        const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
        if (!m_folder || *m_folder != folder) {
            m_folder = folder;
            m_names.clear();
            const FolderEntries* entries = m_folders.find(folder);
            if (entries && FileIndexing::indexesContents(folder))
                for (const FolderEntries::Item& item : entries->items)
                    if (ContentIndex::documentKind(*entries, item))
                        m_names.insert(Text::nfc(QString::fromUtf8(entries->name(item))));
        }
        return m_names.contains(Text::nfc(path.mid(slash + 1)));
    }

private:
    const IndexedFolders& m_folders;
    std::optional<QString> m_folder;
    QSet<QString> m_names;
};

}  // namespace

qint64 ContentIndex::sizeLimit(Kind kind)
{
    switch (kind) {
    case Kind::text:
    case Kind::pdf: return 64ll << 20;
    case Kind::docx:
    case Kind::pptx:
    case Kind::xlsx: return 32ll << 20;
    case Kind::image: return 50ll << 20;
    }
    return 0;
}

std::optional<ContentIndex::Kind> ContentIndex::documentKind(const FolderEntries& entries, const FolderEntries::Item& item)
{
    if (item.flags & (FolderEntries::folder | FolderEntries::alias)) return std::nullopt;
    const QByteArray bytes = entries.name(item);
    if (bytes.isEmpty() || bytes.front() == '.') return std::nullopt;
    return ContentExtractor::kind(QString::fromUtf8(bytes));
}

int ContentIndex::fileInfoIterations(qsizetype count) { return count <= 4 ? 1 : int(std::min<qsizetype>(count, 8)); }

std::vector<std::optional<ContentIndex::FileInfo>> ContentIndex::fileInfos(const QStringList& paths)
{
    std::vector<std::optional<FileInfo>> infos(std::size_t(paths.size()));
    if (paths.size() <= 4) {
        for (qsizetype i = 0; i < paths.size(); ++i) infos[std::size_t(i)] = fileInfo(paths[i]);
        return infos;
    }
    const int width = fileInfoIterations(paths.size());
    std::mutex slots;
    ParallelFor::run(width, [&](int w) {
        std::vector<std::pair<qsizetype, std::optional<FileInfo>>> mine;
        for (qsizetype i = w; i < paths.size(); i += width) mine.emplace_back(i, fileInfo(paths[i]));
        std::lock_guard lock(slots);
        for (auto& [i, info] : mine) infos[std::size_t(i)] = info;
    });
    return infos;
}

QStringList ContentIndex::pendingPaths() const
{
    QStringList paths;
    paths.reserve(m_todo.size());
    for (const Task& task : m_todo) paths.append(task.path);
    return paths;
}

void ContentIndex::checkDocuments(const std::vector<Task>& documents)
{
    QStringList paths;
    paths.reserve(qsizetype(documents.size()));
    for (const Task& document : documents) paths.append(document.path);
    std::map<QString, Document> stored = this->documents(paths);
    int generation = m_generation.read();
    const std::vector<std::optional<FileInfo>> infos = fileInfos(paths);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const std::optional<FileInfo>& info = infos[i];
        if (!info || info->isDataless) continue;
        const Task& document = documents[i];
        const QString key = Text::nfc(document.path);
        const auto row = stored.find(key);
        if (info->size == 0 || info->size > sizeLimit(document.kind)) {
            m_todo.remove(key);
            if (row != stored.end()) {
                const Document gone = row->second;
                stored.erase(row);
                transaction([&] { remove(gone.id, gone.hasText); });
                // A database found damaged there is new: the rest are looked up in it.
                if (m_generation.read() != generation) {
                    generation = m_generation.read();
                    stored = this->documents(paths);
                }
            }
            continue;
        }
        if (row != stored.end() && row->second.mtime == info->mtime && row->second.size == info->size) {
            m_todo.remove(key);
            continue;
        }
        enqueue(document.path, document.kind);
    }
}

void ContentIndex::checkFiles(const QStringList& files)
{
    for (qsizetype from = 0; from < files.size(); from += syncCheckBatch) {
        std::vector<Task> kept;
        for (const QString& path : files.mid(from, syncCheckBatch))
            if (const auto kind = ContentExtractor::kind(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)))
                kept.push_back(Task{path, *kind});
        checkDocuments(kept);
    }
}

bool ContentIndex::checkRecovering(const std::function<void()>& check)
{
    for (int attempt = 0;; ++attempt) {
        try {
            check();
            return true;
        } catch (const SQLiteFailure&) {
            // A damaged database is made anew, and checked against once more.
            if (attempt == 0 && recoverFromDamage() && m_database) continue;
            Log::app().error(QStringLiteral("内容索引：无法核对文件属性"));
            return false;
        }
    }
}

template <typename Folders>
void ContentIndex::syncFolders(const Folders& folders)
{
    if (!m_database) return;
    checkRecovering([&] {
        std::vector<Task> batch;
        batch.reserve(syncCheckBatch);
        const auto visit = [&](const QString& folder, const FolderEntries& entries) {
            if (!FileIndexing::indexesContents(folder)) return;
            for (const FolderEntries::Item& item : entries.items) {
                const std::optional<Kind> kind = documentKind(entries, item);
                if (!kind) continue;
                batch.push_back(Task{syncChildPath(folder, QString::fromUtf8(entries.name(item))), *kind});
                if (qsizetype(batch.size()) == syncCheckBatch) {
                    checkDocuments(batch);
                    batch.clear();
                }
            }
        };
        if constexpr (std::is_same_v<Folders, IndexedFolders>) {
            for (const auto& [folder, entries] : folders) visit(folder, entries);
        } else {
            for (auto it = folders.cbegin(); it != folders.cend(); ++it) visit(it.key(), it.value());
        }
        if (!batch.empty()) checkDocuments(batch);
    });
    publish(false);
    scheduleWork();
}

void ContentIndex::sync(const QHash<QString, FolderEntries>& folders)
{
    m_workQueue->async([this, folders] { syncFolders(folders); });
}

void ContentIndex::sync(const IndexedFolders& folders)
{
    m_workQueue->async([this, folders] { syncFolders(folders); });
}

void ContentIndex::sync(const QStringList& files, const std::vector<Scope>& scopes)
{
    m_workQueue->async([this, files, scopes] {
        if (!m_database) return;
        if (!checkRecovering([&] { checkFiles(files); })) {
            scheduleWork();
            return;
        }
        bool removed = false;
        if (!scopes.empty()) {
            QSet<QString> given;
            for (const QString& path : files) given.insert(Text::nfc(path));
            removed = removeMissingNow(scopes, pendingPaths(),
                                       [&given](const QString& path) { return given.contains(Text::nfc(path)); });
        }
        publish(removed);
        scheduleWork();
    });
}

void ContentIndex::removeMissing(const IndexedFolders& folders, const std::vector<Scope>& scopes)
{
    m_workQueue->async([this, folders, scopes] {
        if (!m_database) return;
        QStringList pending = pendingPaths();
        std::sort(pending.begin(), pending.end());
        PresentNames present(folders);
        if (removeMissingNow(scopes, pending, [&present](const QString& path) { return present.contains(path); })) publish(true);
    });
}

bool ContentIndex::removeMissingNow(const std::vector<Scope>& scopes, const QStringList& pending,
                                    const std::function<bool(const QString&)>& isPresent)
{
    if (!m_database) return false;
    const ScopeSet set(scopes);
    for (const QString& path : pending)
        if (set.contains(path) && !isPresent(path)) m_todo.remove(Text::nfc(path));

    const auto keys = m_database->prepare(QStringLiteral("SELECT id, key FROM doc_keys WHERE key >= ? AND key < ? ORDER BY key"));
    if (!keys) return false;
    std::set<qint64> ids;
    for (const Scope& scope : scopes) {
        QByteArray low = Text::nfc(scope.prefix).toUtf8();
        const QByteArray high = low.chopped(1) + '0';
        const qsizetype stem = low.size();
        int result = SQLITE_ROW;
        for (bool again = true; again;) {
            again = false;
            keys->reset();
            sqlite3_bind_text(keys->handle, 1, low.constData(), int(low.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(keys->handle, 2, high.constData(), int(high.size()), SQLITE_TRANSIENT);
            while ((result = keys->step()) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(keys->handle, 1));
                const QByteArray key(text ? text : "", sqlite3_column_bytes(keys->handle, 1));
                if (!scope.recursive) {
                    const qsizetype slash = key.indexOf('/', stem);
                    if (slash >= 0) {
                        low = key.left(slash) + '0';
                        again = true;
                        break;
                    }
                }
                if (!isPresent(QString::fromUtf8(key))) ids.insert(sqlite3_column_int64(keys->handle, 0));
            }
        }
        keys->reset();
        if (result != SQLITE_DONE) {
            if (!recoverFromDamage()) Log::app().error(QStringLiteral("内容索引：无法核对目录"));
            return false;
        }
    }
    return removeDocuments(std::vector<qint64>(ids.begin(), ids.end()));
}

void ContentIndex::prune(const QStringList& keeping)
{
    std::vector<Scope> roots;
    for (const QString& root : keeping) roots.push_back(Scope::of(root, true));
    m_workQueue->async([this, roots = std::move(roots)] {
        if (!m_database) return;
        const auto rows = m_database->prepare(QStringLiteral("SELECT id, path FROM docs ORDER BY path"));
        if (!rows) return;
        const ScopeSet set(roots);
        for (const QString& path : pendingPaths())
            if (!set.contains(path)) m_todo.remove(Text::nfc(path));
        std::vector<qint64> ids;
        int result = SQLITE_ROW;
        while ((result = rows->step()) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows->handle, 1));
            if (!set.contains(QString::fromUtf8(text ? text : "", sqlite3_column_bytes(rows->handle, 1))))
                ids.push_back(sqlite3_column_int64(rows->handle, 0));
        }
        rows->reset();
        if (result != SQLITE_DONE) {
            recoverFromDamage();
            return;
        }
        if (!removeDocuments(ids)) return;
        m_database->execute(QStringLiteral("PRAGMA incremental_vacuum(200);"));
        m_database->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        Log::app().notice(QStringLiteral("内容索引：去掉范围外的 %1 个文件").arg(ids.size()));
        publish(true);
    });
}
