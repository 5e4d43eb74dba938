#include "FileSearch/Index/FileIndex.h"

#include "FileSearch/Index/DirectoryStamp.h"
#include "FileSearch/Index/FileSearchDirectory.h"
#include "FileSearch/Index/FileSearchFolder.h"
#include "FileSearch/Search/FileNameSearch.h"

#include <QSet>

#include <utility>

namespace {

// P lies under `folder`: it begins with the folder followed by "/", or with "/" for the root.
bool pageLiesStrictlyUnder(const QString& path, const QString& folder)
{
    return path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

bool pageEqualsOrUnder(const QString& path, const QString& folder)
{
    return path == folder || pageLiesStrictlyUnder(path, folder);
}

}  // namespace

void FileIndex::searchPage(FileNameRequest request, Cancelled isCancelled, PageCompletion completion)
{
    if (request.limit < 1) {
        completion(FileNameSearch::Page{});
        return;
    }
    const FileMatcher::Query& query = request.query;
    if (query.terms.empty() && query.filters.isEmpty() && !query.directoryInput && !request.within
        && !request.options.hasFilters()) {
        completion(FileNameSearch::Page{});
        return;
    }
    const SearchSnapshot snapshot = m_searchable.read();
    std::optional<QString> target;
    if (request.within)
        target = request.within->path();
    else if (query.directoryInput)
        target = query.directoryInput->folder;

    const Route* route = nullptr;
    if (target) {
        for (const Route& r : snapshot.routes) {
            const bool matches = pageEqualsOrUnder(*target, r.location.path)
                                 || (r.mounted && pageEqualsOrUnder(*target, *r.mounted));
            if (matches && (!route || r.location.path.size() > route->location.path.size())) route = &r;
        }
    }
    auto deliverStatus = [this, isCancelled, completion](FileNameSearch::DirectoryStatus status) {
        onMain([isCancelled, completion, status] {
            if (isCancelled && isCancelled()) return;
            FileNameSearch::Page page;
            page.directory = status;
            completion(page);
        });
    };
    SerialQueue* chosen = m_searchQueue.get();
    bool networkFolder = false;
    if (route) {
        if (!route->mounted) {
            deliverStatus(FileNameSearch::DirectoryStatus::offline);
            return;
        }
        if (!snapshot.network.contains(route->location.id)) {
            deliverStatus(snapshot.failedShares.contains(route->location.id) ? FileNameSearch::DirectoryStatus::offline
                                                                             : FileNameSearch::DirectoryStatus::indexing);
            return;
        }
        if (request.within && *route->mounted != route->location.path
            && pageEqualsOrUnder(request.within->path(), route->location.path))
            request.within = std::make_shared<FileSearchFolder>(*route->mounted
                                                                + request.within->path().mid(route->location.path.size()));
    } else if (target) {
        for (const SearchVolume& v : m_options.mountedVolumes()) {
            if (v.isLocal || !pageEqualsOrUnder(*target, v.path)) continue;
            chosen = m_temporaryNetworkSearchQueue.get();
            networkFolder = true;
            break;
        }
    }
    const bool routed = route != nullptr;
    chosen->async([this, snapshot, routed, networkFolder, target, request = std::move(request),
                   isCancelled = std::move(isCancelled), completion = std::move(completion)] {
        runSearch(snapshot, routed, networkFolder, target, request, isCancelled, completion);
    });
}

void FileIndex::runSearch(const SearchSnapshot& snapshot, bool routed, bool networkFolder, const std::optional<QString>& target,
                          FileNameRequest request, const Cancelled& isCancelled, const PageCompletion& completion)
{
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    if (cancelled()) return;
    QStringList finderPaths;
    if (request.preferredFolder) finderPaths << *request.preferredFolder;
    IndexedFolders folders = snapshot.folders;
    if (!routed && !networkFolder) {
        if (!request.preferredFolder && request.finderTitle && !target)
            finderPaths = foldersWithFinderTitle(*request.finderTitle, snapshot, isCancelled);
        folders = withRecentListings(snapshot, finderPaths, target, isCancelled);
    }
    FileNameSearch search(std::move(request));
    search.preferredFolder = finderPaths.size() == 1 ? std::optional(finderPaths.front()) : std::nullopt;
    for (const auto& [id, network] : snapshot.network) search.network.push_back(network);
    // Only the search queue's own whole-index searches: it runs one at a time.
    const bool selects = !routed && !networkFolder && !target && !search.within;
    std::shared_ptr<const FileNameSearch::FolderSelection> selection;
    if (selects) {
        search.narrowTo = m_lastSelection;
        search.selected = &selection;
    }
    auto page = search.run(folders, isCancelled);
    if (!page) return;
    if (selects) m_lastSelection = std::move(selection);
    onMain([isCancelled, completion, page = std::move(*page)] {
        if (isCancelled && isCancelled()) return;
        completion(page);
    });
}

void FileIndex::search(const QString& text, int limit, const QHash<QString, double>& boosts,
                       std::function<void(const std::vector<FileSearchResult>&)> completion, Cancelled isCancelled)
{
    FileNameRequest request;
    request.query = FileMatcher::Query(text);
    request.limit = limit;
    request.boosts = boosts;
    searchPage(std::move(request), std::move(isCancelled),
               [completion = std::move(completion)](const FileNameSearch::Page& page) { completion(page.results); });
}

QStringList FileIndex::foldersWithFinderTitle(const QString& title, const SearchSnapshot& snapshot, const Cancelled& isCancelled)
{
    const IndexedFolders& table = snapshot.folders;
    const bool usable = m_finderTitleMatches && m_finderTitleMatches->title == title
                        && m_finderTitleMatches->setID == table.directorySetID();
    FinderTitleMatches next;
    next.title = title;
    next.setID = table.directorySetID();
    next.revisions = table.pathRevisions();
    const IndexedFolders::Key ending = IndexedFolders::keyOf(QLatin1Char('/') + title);
    QByteArray room, endingRoom;
    for (int k = 0; k < IndexedFolders::partitionCount; ++k) {
        if (usable && m_finderTitleMatches->revisions[k] == table.pathRevisions()[k]) {
            next.paths[k] = m_finderTitleMatches->paths[k];
            continue;
        }
        qint64 walked = 0;
        const auto& partition = table.partitions()[k];
        for (auto it = partition.cbegin(); it != partition.cend(); ++it) {
            if (walked++ % 256 == 0 && isCancelled && isCancelled()) return {};
            if (it.key().size() < ending.size()) continue;
            const QByteArrayView bytes = it.key().bytes(room);
            if (bytes.endsWith(ending.bytes(endingRoom))) next.paths[k] << IndexedFolders::pathOf(bytes);
        }
    }
    QStringList all;
    for (const QStringList& list : next.paths) all << list;
    m_finderTitleMatches = std::move(next);
    return all;
}

IndexedFolders FileIndex::withRecentListings(const SearchSnapshot& snapshot, const QStringList& finderPaths,
                                             const std::optional<QString>& within, const Cancelled& isCancelled)
{
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    const IndexedFolders& table = snapshot.folders;
    const QStringList recent = recentFolders();
    QSet<QString> candidates;
    for (const QString& f : recent)
        if (table.find(f)) candidates.insert(f);
    if (!finderPaths.isEmpty()) {
        QStringList remote;
        for (const SearchVolume& v : m_options.mountedVolumes())
            if (!v.isLocal) remote << v.path;
        for (const QString& f : finderPaths) {
            if (cancelled()) return table;
            if (within && f != *within) continue;
            if (std::any_of(remote.begin(), remote.end(), [&](const QString& r) { return pageEqualsOrUnder(f, r); })) continue;
            if (canReadFinderFolder(f, snapshot, isCancelled)) candidates.insert(f);
        }
        m_pendingRecentFolders.withLock([&](QSet<QString>& pending) { pending.intersect(candidates); });
    }
    for (auto it = m_recentListings.begin(); it != m_recentListings.end();)
        it = candidates.contains(it.key()) ? std::next(it) : m_recentListings.erase(it);

    IndexedFolders result = table;
    const qsizetype bound = recent.size() + 4;
    for (const QString& path : candidates) {
        if (cancelled()) return result;
        if (within && path != *within) continue;
        const auto stamp = DirectoryStamp::at(path);
        if (!stamp) {
            m_recentListings.remove(path);
            continue;
        }
        const FolderEntries* stored = table.find(path);
        const FolderEntries indexed = stored ? *stored : FolderEntries{};
        const bool isRecent = recent.contains(path);
        if (finderPaths.size() >= 2 && !isRecent && indexed.directoryFingerprint != 0
            && indexed.directoryFingerprint == stamp->fingerprint()) {
            m_recentListings.remove(path);
            continue;
        }
        FolderEntries listing;
        const auto cached = m_recentListings.constFind(path);
        if (cached != m_recentListings.cend() && cached->stamp == *stamp && cached->indexed == indexed) {
            listing = cached->listing;
        } else {
            auto read = FileSearchDirectory::read(path, false, isCancelled);
            if (!read || cancelled()) continue;
            const auto again = DirectoryStamp::at(path);
            if (!again || !(*again == *stamp)) continue;
            listing = read->entries == indexed ? indexed : read->entries;
            if (isRecent || m_recentListings.contains(path) || m_recentListings.size() < bound)
                m_recentListings.insert(path, RecentListing{*stamp, indexed, listing});
        }
        if (listing == indexed) continue;
        m_pendingRecentFolders.withLock([&](QSet<QString>& pending) {
            const auto last = DirectoryStamp::at(path);
            if (!last || !(*last == *stamp)) return;
            pending.insert(path);
            result.set(path, listing);
        });
    }
    return result;
}
