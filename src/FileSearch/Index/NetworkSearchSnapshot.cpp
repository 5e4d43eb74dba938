#include "FileSearch/Index/NetworkSearchSnapshot.h"

#include "Base/Scheduler.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "Platform/CurrentScheduler.h"

#include <QSet>

#include <chrono>
#include <utility>
#include <vector>

namespace {

double wallSeconds()
{
    const auto since = currentScheduler().wallNow().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

}  // namespace

QString NetworkSearchSnapshot::entryPath(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

std::optional<NetworkSearchSnapshot> NetworkSearchSnapshot::read(const QString& root,
                                                                 const std::optional<NetworkSearchSnapshot>& previousSnapshot,
                                                                 const std::function<bool()>& cancelled)
{
    const NetworkSearchSnapshot* previous = previousSnapshot && previousSnapshot->root == root ? &*previousSnapshot : nullptr;
    const double now = wallSeconds();
    const bool fresh = previous && now < previous->metadataRefreshedAt + metadataLifetime;
    auto stop = [&] { return cancelled && cancelled(); };

    NetworkSearchSnapshot snapshot;
    snapshot.root = root;
    QSet<QPair<quint64, quint64>> visited;
    std::vector<QString> stack{root};
    while (!stack.empty()) {
        const QString folder = std::move(stack.back());
        stack.pop_back();
        if (stop()) return std::nullopt;
        const std::optional<DirectoryStamp> stamp = DirectoryStamp::at(folder);
        // A folder reached again through a loop (a bind mount, a server-side junction) is read once.
        if (stamp) {
            const QPair<quint64, quint64> identity{stamp->device, stamp->inode};
            if (visited.contains(identity)) continue;
            visited.insert(identity);
        }

        const FolderEntries* reused = nullptr;
        if (previous && stamp) {
            const auto it = previous->stamps.constFind(folder);
            if (it != previous->stamps.cend() && *it == *stamp) reused = previous->folders.find(folder);
        }

        if (reused) {
            const FolderEntries entries = *reused;
            snapshot.folders.set(folder, entries, IndexedFolders::Summary::compute, IndexedFolders::Blocks::later);
            snapshot.stamps.insert(folder, *stamp);
            for (const FolderEntries::Item& item : entries.items) {
                if (item.flags & FolderEntries::alias) continue;
                if (stop()) return std::nullopt;
                const QString path = entryPath(folder, QString::fromUtf8(entries.name(item)));
                const auto old = fresh ? previous->metadata.constFind(path) : previous->metadata.cend();
                if (fresh && old != previous->metadata.cend())
                    snapshot.metadata.insert(path, *old);
                else if (const auto m = FileSearchMetadata::read(path))
                    snapshot.metadata.insert(path, *m);
                if (item.flags & FolderEntries::scanned) stack.push_back(path);
            }
            continue;
        }

        std::optional<FileSearchDirectory> read = FileSearchDirectory::read(folder, true, cancelled);
        if (!read) {
            if (stop() || folder == root) return std::nullopt;
            continue;
        }
        snapshot.folders.set(folder, read->entries, IndexedFolders::Summary::compute, IndexedFolders::Blocks::later);
        if (stamp) snapshot.stamps.insert(folder, *stamp);
        for (const QString& subfolder : std::as_const(read->subfolders)) stack.push_back(subfolder);
        for (const FolderEntries::Item& item : read->entries.items) {
            if (item.flags & FolderEntries::alias) continue;
            if (stop()) return std::nullopt;
            const QString path = entryPath(folder, QString::fromUtf8(read->entries.name(item)));
            if (const auto m = FileSearchMetadata::read(path)) snapshot.metadata.insert(path, *m);
        }
    }
    snapshot.metadataRefreshedAt = fresh ? previous->metadataRefreshedAt : now;
    // The folders were stored one by one: their blocks' bits are built once, now.
    snapshot.folders.buildBlockGrams();
    return snapshot;
}
