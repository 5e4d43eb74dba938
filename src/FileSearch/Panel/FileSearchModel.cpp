#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/SystemFeatureOpening.h"

#include "FileSearch/Places/OpenHistory.h"
#include "FileSearch/Query/FileSearchOrder.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/UserDefaults.h"

#include <QChar>
#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// The text without leading and trailing spaces and tabs.
QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(begin, end - begin);
}

// Whether `path` lies inside `outer`: below it, or anywhere when `outer` is the root.
bool liesInsideFolder(const QString& path, const QString& outer)
{
    if (outer == QLatin1String("/")) return true;
    return path.size() > outer.size() && path.startsWith(outer) && path[outer.size()] == u'/';
}

QSet<QString> pathsOf(const std::vector<FileSearchResult>& results)
{
    QSet<QString> paths;
    paths.reserve(qsizetype(results.size()));
    for (const FileSearchResult& result : results) paths.insert(result.path);
    return paths;
}

}  // namespace

// MARK: Construction

FileSearchModel::FileSearchModel(FileIndexing& index, ContentIndexing& contentIndex, UserDefaults* pinDefaults)
    : pins(pinDefaults), savedSearches(SavedFileSearches(pinDefaults)), m_index(index), m_contentIndex(contentIndex),
      m_panelDefaults(pinDefaults), m_scheduler(currentScheduler()), m_self(std::make_shared<FileSearchModel*>(this))
{
    if (m_panelDefaults) {
        if (const auto stored = m_panelDefaults->boolean(panelFiltersVisibleKey)) m_showsPanelFilters.set(*stored);
        m_filtersOnTop.set(m_panelDefaults->boolean(panelFiltersOnTopKey).value_or(false));
    }

    // The index publishes on the main thread; a value from elsewhere is moved there first.
    const std::weak_ptr<FileSearchModel*> weak = m_self;
    auto first = std::make_shared<bool>(true);
    m_subscriptions.push_back(m_index.fileCount().subscribe([weak, first](const qint64&) {
        if (std::exchange(*first, false)) return;
        auto deliver = [weak] {
            if (auto self = weak.lock()) (*self)->fileCountChanged();
        };
        if (MainQueue::isCurrent())
            deliver();
        else
            MainQueue::async(deliver);
    }));
    m_subscriptions.push_back(m_contentIndex.resultsDidChange().add([weak] {
        auto deliver = [weak] {
            if (auto self = weak.lock()) (*self)->contentResultsChanged();
        };
        if (MainQueue::isCurrent())
            deliver();
        else
            MainQueue::async(deliver);
    }));
}

FileSearchModel::~FileSearchModel()
{
    m_self.reset();
    // An icon lookup under way ends before the model (and the host whose workspace it reads).
    iconQueue().sync([] {});
    m_subscriptions.clear();
    if (const Token& token = m_activeNameSearch.value()) token->write(true);
    m_contentCancelled->write(true);
    cancel(m_pendingStaleClear);
    cancel(m_pendingIndexRefresh);
    cancel(m_pendingContentSearch);
    cancel(m_deleteTimeout);
}

FileIconCache& FileSearchModel::typeIconCache()
{
    static FileIconCache cache(typeIconCountLimit, 0);
    return cache;
}

SerialQueue& FileSearchModel::iconQueue()
{
    // Kept to the end of the process: icon reads may still be queued while it exits.
    static SerialQueue* queue = new SerialQueue(iconQueueName, QualityOfService::utility);
    return *queue;
}

CancellationFlag FileSearchModel::after(Duration delay, std::function<void(FileSearchModel&)> work)
{
    CancellationFlag flag;
    MainQueue::after(
        delay,
        [weak = std::weak_ptr<FileSearchModel*>(m_self), flag, work = std::move(work)] {
            auto self = weak.lock();
            if (!self || flag.isCancelled()) return;
            work(**self);
        },
        m_scheduler);
    return flag;
}

void FileSearchModel::cancel(std::optional<CancellationFlag>& task)
{
    if (task) task->cancel();
    task.reset();
}

// MARK: Inputs

void FileSearchModel::setQuery(QString query)
{
    m_query.set(std::move(query));
    queryChanged();
}

void FileSearchModel::setIsShown(bool shown)
{
    const bool changed = m_isShown != shown;
    m_isShown = shown;
    if (changed) m_index.setPanelVisible(shown);
    if (changed && shown) m_offeredFeatures.reset();
    if (shown) return;
    closePreview();
    pendingSelectionAction.reset();
    cancel(m_pendingStaleClear);
    cancel(m_pendingIndexRefresh);
    invalidateContentSearch();
    if (folder.value()) {
        cancelActiveNameSearch();
        folder = nullptr;
    }
    if (filterFolder.value()) {
        cancelActiveNameSearch();
        filterFolder = nullptr;
    }
    returnPoints.clear();
    restoreFolderSelection.reset();
    m_iconCache.removeAllObjects();
}

void FileSearchModel::cancelActiveNameSearch()
{
    if (const Token token = m_activeNameSearch.value()) token->write(true);
    m_activeNameSearch.set(nullptr);
}

void FileSearchModel::closePreview()
{
    if (isPreviewing.value()) isPreviewing = false;
}

// MARK: The query pipeline

void FileSearchModel::queryChanged()
{
    if (!changingFolder) m_pageLimit = pageSize;
    closePreview();
    cancelDelete();
    pendingSelectionAction.reset();
    cancel(m_pendingStaleClear);
    invalidateContentSearch();
    m_parsedQuery = FileMatcher::Query(query());
    m_directoryStatus.set(std::nullopt);
    restoreFolderSelection.reset();
    updateFeatures();

    const std::vector<LauncherRow>& shown = rows();
    const bool keepsFileRows = !changingFolder && searchesNames() && !hasConflictingFolders() && !query().trimmed().isEmpty()
                               && m_featureResults.empty() && !shown.empty()
                               && std::all_of(shown.begin(), shown.end(),
                                              [](const LauncherRow& row) { return row.value() == LauncherRow::Case::file; });
    if (keepsFileRows) {
        searchNames(true);
        if (!activeNameSearch()) {
            merge(true);
            scheduleContentSearch();
            return;
        }
        m_pendingStaleClear = after(staleClearDelay, [](FileSearchModel& model) {
            if (model.waitingForNames()) model.merge(true);
        });
        scheduleContentSearch();
        return;
    }
    merge(true);
    searchNames(false);
    scheduleContentSearch();
}

QHash<QString, double> FileSearchModel::currentBoosts() const
{
    if (!history) return {};
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(m_scheduler.wallNow().time_since_epoch());
    return history->boosts(QDateTime::fromMSecsSinceEpoch(since.count(), Qt::UTC));
}

FileNameRequest FileSearchModel::nameRequest() const
{
    FileNameRequest request;
    request.query = m_parsedQuery;
    request.limit = m_usesPanelResults ? m_pageLimit + 1 : compactNameLimit;
    request.boosts = currentBoosts();
    if (finderFolder) {
        request.preferredFolder = finderFolder->path;
        request.finderTitle = finderFolder->title;
    }
    request.within = searchFolder();
    request.options = searchOptions();
    return request;
}

void FileSearchModel::searchNames(bool resetSelection)
{
    if (const Token running = activeNameSearch()) running->write(true);
    if (!searchesNames() || (inFileDialog.value() && showsHomeFolders())) {
        m_activeNameSearch.set(nullptr);
        return;
    }
    if (hasConflictingFolders()) {
        m_activeNameSearch.set(nullptr);
        m_directoryStatus.set(FileNameSearch::DirectoryStatus::outsideFolder);
        return;
    }
    const Token token = std::make_shared<Locked<bool>>(false);
    m_activeNameSearch.set(token);
    m_namesNeedRefresh = false;
    m_index.searchPage(
        nameRequest(), [cell = *token] { return cell.read(); },
        [weak = std::weak_ptr<FileSearchModel*>(m_self), token, resetSelection](const FileNameSearch::Page& page) {
            if (auto self = weak.lock()) (*self)->acceptPage(token, resetSelection, page);
        });
}

void FileSearchModel::acceptPage(const Token& token, bool resetSelection, const FileNameSearch::Page& page)
{
    if (activeNameSearch() != token) return;
    m_activeNameSearch.set(nullptr);
    cancel(m_pendingStaleClear);
    m_directoryStatus.set(page.directory);
    m_nameResults = page.results;
    m_nameResultsQuery = query();
    merge(resetSelection);
    if (restoreFolderSelection) {
        const LauncherRow::ID id = *std::exchange(restoreFolderSelection, std::nullopt);
        const std::vector<LauncherRow>& shown = rows();
        const auto found = std::find_if(shown.begin(), shown.end(), [&](const LauncherRow& row) { return row.id() == id; });
        if (found != shown.end()) selection = int(found - shown.begin());
    }
    finishSelectionAction();
    if (m_namesNeedRefresh && m_isShown) searchNames(false);
}

void FileSearchModel::scheduleContentSearch()
{
    invalidateContentSearch();
    const QString text = query();
    const Folder within = searchFolder();
    const std::optional<QString> folderPath = within ? std::optional(within->path()) : std::nullopt;
    const std::set<FileSearchKind> kinds = kindsThatApply();
    if (searchesTextForQuery() && !hasConflictingFolders() && !kinds.contains(FileSearchKind::folders)
        && ContentIndexing::qualifies(m_parsedQuery.contentText)) {
        m_searchingContent.set(true);
        const Token token = m_contentCancelled;
        const FileSearchOptions options = searchOptions();
        const int limit = m_usesPanelResults ? m_pageLimit + 1 : compactContentLimit;
        m_pendingContentSearch = after(contentSearchDelay, [token, text, limit, folderPath, options](FileSearchModel& model) {
            if (token->read()) return;
            model.m_contentIndex.search(
                text, limit, folderPath, options, *token,
                [weak = std::weak_ptr<FileSearchModel*>(model.m_self), token, text](std::vector<ContentIndexing::Hit> hits) {
                    if (auto self = weak.lock()) (*self)->acceptContent(token, text, hits);
                });
        });
        return;
    }
    m_searchingContent.set(false);
    if (!m_contentResults.empty()) {
        m_contentResults.clear();
        merge(false);
    }
}

void FileSearchModel::acceptContent(const Token& token, const QString& text, const std::vector<ContentIndexing::Hit>& hits)
{
    if (!m_isShown || m_contentCancelled != token) return;
    const QHash<QString, double> boosts = currentBoosts();
    std::vector<FileSearchResult> results;
    results.reserve(hits.size());
    for (std::size_t position = 0; position < hits.size(); ++position) {
        const ContentIndexing::Hit& hit = hits[position];
        FileSearchResult result;
        result.path = hit.path;
        const qsizetype slash = hit.path.lastIndexOf(u'/');
        result.name = slash < 0 ? hit.path : hit.path.mid(slash + 1);
        result.score = boosts.value(hit.path, 0) - 0.01 * double(position);
        result.snippet = hit.snippet;
        result.metadata = hit.metadata;
        results.push_back(std::move(result));
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const FileSearchResult& a, const FileSearchResult& b) { return a.score > b.score; });
    m_contentResults = std::move(results);
    m_contentResultsQuery = text;
    m_searchingContent.set(false);
    merge(false);
    finishSelectionAction();
    if (m_contentNeedsRefresh && m_isShown) scheduleContentSearch();
}

void FileSearchModel::invalidateContentSearch()
{
    // The field keeps the cancelled task until the next one replaces it.
    if (m_pendingContentSearch) m_pendingContentSearch->cancel();
    m_contentNeedsRefresh = false;
    m_contentCancelled->write(true);
    m_contentCancelled = std::make_shared<Locked<bool>>(false);
}

void FileSearchModel::updateFeatures()
{
    const FileSearchScope scope = effectiveScope();
    const FileSearchFilters& filters = m_parsedQuery.filters;
    const bool matches = includesSystemFeatures() && scope != FileSearchScope::contents && m_parsedQuery.isPlainName
                         && filters.suffixes.empty() && filters.excluded.empty() && filters.sizes.empty()
                         && !filters.modifiedSince && (!hasPanelFilters() || scope == FileSearchScope::system);
    if (matches) {
        if (!m_offeredFeatures) m_offeredFeatures = offeredSystemFeatures();
        m_featureResults = SystemFeature::search(query(), scope == FileSearchScope::system, *m_offeredFeatures);
    } else
        m_featureResults.clear();
}

// MARK: Merging

void FileSearchModel::merge(bool resetSelection)
{
    std::optional<LauncherRow::ID> remembered;
    if (!resetSelection)
        if (const LauncherRow* row = selectedRow()) remembered = row->id();

    const bool homeFolders = showsHomeFolders();
    if (inFileDialog.value() && homeFolders) {
        m_hasMoreResults.set(false);
        assignRows(dialogFolderRows);
    } else if (homeFolders && !pins.folders.empty()) {
        m_hasMoreResults.set(false);
        std::vector<LauncherRow> projects;
        projects.reserve(pins.folders.size());
        for (const PinnedSearchFolder& pinned : pins.folders) projects.push_back(LauncherRow::project(pinned));
        assignRows(std::move(projects));
    } else {
        static const std::vector<FileSearchResult> none;
        const std::vector<FileSearchResult>& names = m_nameResultsQuery == query() ? m_nameResults : none;
        const std::vector<FileSearchResult>& contents = searchesTextForQuery() && m_contentResultsQuery == query()
                                                            ? m_contentResults
                                                            : none;
        if (m_usesPanelResults) {
            mergePanelResults(searchesNames() ? names : none, contents);
        } else {
            m_hasMoreResults.set(false);
            std::vector<LauncherRow> merged;
            const auto addFeatures = [&] {
                for (const SystemFeature& feature : m_featureResults) merged.push_back(LauncherRow::feature(feature));
            };
            switch (effectiveScope().value()) {
            case FileSearchScope::all: {
                const QSet<QString> namePaths = pathsOf(names);
                const bool newHits = std::any_of(contents.begin(), contents.end(),
                                                 [&](const FileSearchResult& hit) { return !namePaths.contains(hit.path); });
                const std::size_t kept = newHits && names.size() > std::size_t(compactAllNames) ? compactAllNames : names.size();
                merged.reserve(m_featureResults.size() + kept + contents.size());
                addFeatures();
                QSet<QString> keptPaths;
                keptPaths.reserve(qsizetype(kept));
                for (std::size_t i = 0; i < kept; ++i) {
                    merged.push_back(LauncherRow::file(names[i]));
                    keptPaths.insert(names[i].path);
                }
                for (const FileSearchResult& hit : contents)
                    if (!keptPaths.contains(hit.path)) merged.push_back(LauncherRow::file(hit));
                break;
            }
            case FileSearchScope::files:
                addFeatures();
                for (const FileSearchResult& name : names) merged.push_back(LauncherRow::file(name));
                break;
            case FileSearchScope::contents:
                for (const FileSearchResult& hit : contents) merged.push_back(LauncherRow::file(hit));
                break;
            case FileSearchScope::system: addFeatures(); break;
            }
            assignRows(std::move(merged));
        }
    }

    if (remembered) {
        const std::vector<LauncherRow>& shown = rows();
        const auto found = std::find_if(shown.begin(), shown.end(),
                                        [&](const LauncherRow& row) { return row.id() == *remembered; });
        if (found != shown.end()) {
            selection = int(found - shown.begin());
            return;
        }
    }
    selection = 0;
    if (isPreviewing.value()) {
        isPreviewing = false;
        focusToken = focusToken.value() + 1;
    }
}

void FileSearchModel::mergePanelResults(const std::vector<FileSearchResult>& names, const std::vector<FileSearchResult>& contents)
{
    const FileSearchOrder order = panelOptions().order;
    const std::size_t limit = std::size_t(std::max(m_pageLimit, 0));
    std::vector<FileSearchResult> page;
    if (order != FileSearchOrder::relevance) {
        std::vector<FileSearchResult> combined = names;
        const QSet<QString> namePaths = pathsOf(names);
        for (const FileSearchResult& hit : contents)
            if (!namePaths.contains(hit.path)) combined.push_back(hit);
        std::stable_sort(combined.begin(), combined.end(),
                         [&](const FileSearchResult& a, const FileSearchResult& b) { return order.precedes(a, b); });
        m_hasMoreResults.set(limit < combined.size());
        if (combined.size() > limit) combined.resize(limit);
        page = std::move(combined);
    } else {
        m_hasMoreResults.set(limit < names.size() || limit < contents.size());
        page.assign(names.begin(), names.begin() + std::ptrdiff_t(std::min(limit, names.size())));
        const QSet<QString> pagePaths = pathsOf(page);
        const std::size_t hits = std::min(limit, contents.size());
        for (std::size_t i = 0; i < hits; ++i)
            if (!pagePaths.contains(contents[i].path)) page.push_back(contents[i]);
    }
    std::vector<LauncherRow> merged;
    merged.reserve(m_featureResults.size() + page.size());
    for (const SystemFeature& feature : m_featureResults) merged.push_back(LauncherRow::feature(feature));
    for (FileSearchResult& result : page) merged.push_back(LauncherRow::file(std::move(result)));
    assignRows(std::move(merged));
}

void FileSearchModel::assignRows(std::vector<LauncherRow> rows)
{
    m_duplicateFolderLabels = folderLabels(rows);
    m_rows.set(std::move(rows));
}

QHash<QString, QString> FileSearchModel::folderLabels(const std::vector<LauncherRow>& rows)
{
    QHash<QString, QString> labels;
    // The file results by name, names in first-seen order.
    QHash<QString, std::vector<const FileSearchResult*>> byName;
    byName.reserve(qsizetype(rows.size()));
    for (const LauncherRow& row : rows)
        if (const FileSearchResult* result = row.fileResult()) byName[result->name].push_back(result);

    for (auto group = byName.cbegin(); group != byName.cend(); ++group) {
        if (group->size() < 2) continue;
        struct Place {
            QString path;
            QStringList components;
            std::vector<const FileSearchResult*> results;
        };
        std::vector<Place> places;
        for (const FileSearchResult* result : *group) {
            const QString parent = FileSearchOrder::parentFolder(result->path);
            auto place = std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.path == parent; });
            if (place == places.end()) {
                places.push_back({parent, parent.split(u'/', Qt::SkipEmptyParts), {}});
                place = std::prev(places.end());
            }
            place->results.push_back(result);
        }
        if (places.size() < 2) continue;

        std::vector<Place*> pending;
        for (Place& place : places) pending.push_back(&place);
        for (qsizetype depth = 1; !pending.empty(); ++depth) {
            std::vector<QString> candidates;
            candidates.reserve(pending.size());
            QHash<QString, int> uses;
            for (const Place* place : pending) {
                const QStringList& parts = place->components;
                QString label = parts.size() < depth ? place->path : parts.sliced(parts.size() - depth).join(u'/');
                ++uses[label];
                candidates.push_back(std::move(label));
            }
            std::vector<Place*> still;
            for (std::size_t i = 0; i < pending.size(); ++i) {
                if (uses.value(candidates[i]) != 1) {
                    still.push_back(pending[i]);
                    continue;
                }
                for (const FileSearchResult* result : pending[i]->results) labels.insert(result->path, candidates[i]);
            }
            pending = std::move(still);
        }
    }
    return labels;
}

void FileSearchModel::loadMore()
{
    m_pageLimit += pageSize;
    searchNames(false);
    scheduleContentSearch();
}

// MARK: Index and content changes

void FileSearchModel::fileCountChanged()
{
    if (!m_isShown) return;
    cancel(m_pendingIndexRefresh);
    m_pendingIndexRefresh = after(indexRefreshDelay, [](FileSearchModel& model) {
        if (!model.m_isShown) return;
        model.m_pendingIndexRefresh.reset();
        model.refreshFolderCoverage();
        const bool idle = model.query().isEmpty() && !model.folder.value() && !model.hasPanelFilters();
        if (!model.searchesNames() || idle) return;
        if (model.activeNameSearch())
            model.m_namesNeedRefresh = true;
        else
            model.searchNames(false);
    });
}

void FileSearchModel::contentResultsChanged()
{
    if (!m_isShown || !searchesTextForQuery()) return;
    if (searchingContent())
        m_contentNeedsRefresh = true;
    else
        scheduleContentSearch();
}

// MARK: Derived values

std::vector<FileSearchResult> FileSearchModel::results() const
{
    std::vector<FileSearchResult> out;
    for (const LauncherRow& row : rows())
        if (const FileSearchResult* result = row.fileResult()) out.push_back(*result);
    return out;
}

bool FileSearchModel::waitingForNames() const { return searchesNames() && activeNameSearch() && m_nameResultsQuery != query(); }

bool FileSearchModel::needsLongerQuery() const
{
    return effectiveScope() == FileSearchScope::contents && !trimmedSpacesAndTabs(query()).isEmpty()
           && !ContentIndexing::qualifies(m_parsedQuery.contentText);
}

bool FileSearchModel::showsStatus() const
{
    if (!rows().empty()) return false;
    return !trimmedSpacesAndTabs(query()).isEmpty() || ((folder.value() || hasPanelFilters()) && searchesNames());
}

std::optional<int> FileSearchModel::contentStart() const
{
    if (effectiveScope() != FileSearchScope::all || panelOptions().order != FileSearchOrder::relevance) return std::nullopt;
    const std::vector<LauncherRow>& shown = rows();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (const FileSearchResult* result = shown[i].fileResult(); result && result->snippet) return int(i);
    return std::nullopt;
}

bool FileSearchModel::showsHomeFolders() const
{
    return !folder.value() && !hasPanelFilters() && searchesNames() && query().trimmed().isEmpty();
}

bool FileSearchModel::includesSystemFeatures() const { return !folder.value() && !inFileDialog.value(); }

bool FileSearchModel::searchesTextForQuery() const
{
    if (!searchesContent()) return false;
    const FileSearchScope scope = effectiveScope();
    return scope == FileSearchScope::contents || (scope == FileSearchScope::all && !m_parsedQuery.directoryInput);
}

QStringList FileSearchModel::nameHighlightTerms() const
{
    if (m_parsedQuery.directoryInput && m_parsedQuery.directoryInput->listsChildren) return {};
    QStringList terms;
    for (const FileMatcher::Term& term : m_parsedQuery.terms) terms.append(term.text);
    return terms;
}

QStringList FileSearchModel::contentHighlightTerms() const
{
    QStringList terms;
    QString piece;
    for (const char32_t c : m_parsedQuery.contentText.toUcs4()) {
        if (QChar::isSpace(c)) {
            if (!piece.isEmpty()) terms.append(std::exchange(piece, {}));
        } else {
            piece += QString::fromUcs4(&c, 1);
        }
    }
    if (!piece.isEmpty()) terms.append(piece);
    return terms;
}

// MARK: Scopes

std::vector<FileSearchScope> FileSearchModel::availableScopes() const
{
    using S = FileSearchScope;
    const bool content = searchesContent();
    if (const Folder& entered = folder.value()) {
        if (!FileIndexing::indexesContents(entered->path())) return {S::files};
        return content ? std::vector<S>{S::all, S::files, S::contents} : std::vector<S>{S::files};
    }
    if (inFileDialog.value()) return content ? std::vector<S>{S::all, S::files, S::contents} : std::vector<S>{S::files};
    return content ? std::vector<S>{S::all, S::files, S::contents, S::system} : std::vector<S>{S::files, S::system};
}

FileSearchScope FileSearchModel::effectiveScope() const
{
    const std::vector<FileSearchScope> offered = availableScopes();
    return std::find(offered.begin(), offered.end(), scope()) != offered.end() ? scope() : FileSearchScope::files;
}

bool FileSearchModel::searchesNames() const
{
    const FileSearchScope scope = effectiveScope();
    return scope == FileSearchScope::all || scope == FileSearchScope::files;
}

void FileSearchModel::setScope(FileSearchScope scope)
{
    const FileSearchScope old = this->scope();
    m_scope.set(scope);
    if (scope != old && !changingFolder) refreshScope();
}

void FileSearchModel::refreshScope()
{
    closePreview();
    cancel(m_pendingStaleClear);
    invalidateContentSearch();
    pendingSelectionAction.reset();
    if (m_fileScopeKinds) {
        m_nameResultsQuery.reset();
        m_directoryStatus.set(std::nullopt);
    }
    updateFeatures();
    merge(true);
    if (!m_usesPanelResults && searchesNames() && m_nameResultsQuery == query()) {
        scheduleContentSearch();
        return;
    }
    searchNames(false);
    scheduleContentSearch();
}

void FileSearchModel::cycleScope(bool reverse)
{
    const std::vector<FileSearchScope> offered = availableScopes();
    const std::size_t count = offered.size();
    const auto found = std::find(offered.begin(), offered.end(), effectiveScope());
    const std::size_t position = found == offered.end() ? 0 : std::size_t(found - offered.begin());
    const std::size_t step = reverse ? count - 1 : 1;
    setScope(offered[(position + step) % count]);
}

void FileSearchModel::setSearchesContent(bool searches)
{
    const bool old = searchesContent();
    m_searchesContent.set(searches);
    if (searches == old) return;
    const std::vector<FileSearchScope> offered = availableScopes();
    if (std::find(offered.begin(), offered.end(), scope()) != offered.end())
        refreshScope();
    else
        setScope(FileSearchScope::files);
}

// MARK: Panel filters

std::set<FileSearchKind> FileSearchModel::kindsThatApply() const
{
    if (m_fileScopeKinds && effectiveScope() != FileSearchScope::files) return {};
    return panelOptions().kinds;
}

FileSearchOptions FileSearchModel::searchOptions() const
{
    FileSearchOptions options = panelOptions();
    options.kinds = kindsThatApply();
    options.showsMetadata = isExpanded();
    options.recursive = bool(filterFolder.value());
    return options;
}

bool FileSearchModel::hasPanelFilters() const
{
    FileSearchOptions options = panelOptions();
    options.kinds = kindsThatApply();
    return options.hasFilters() || filterFolder.value();
}

bool FileSearchModel::canSaveFilters() const
{
    return hasPanelFilters() || folder.value() || panelOptions().order != FileSearchOrder::relevance;
}

void FileSearchModel::setPanelOptions(FileSearchOptions options)
{
    const FileSearchOptions old = panelOptions();
    m_panelOptions.set(options);
    if (options != old && !changingFolder) refreshPanelFilters();
}

void FileSearchModel::refreshPanelFilters()
{
    m_pageLimit = pageSize;
    closePreview();
    cancelDelete();
    pendingSelectionAction.reset();
    if (const Token running = activeNameSearch()) running->write(true);
    invalidateContentSearch();
    m_nameResultsQuery.reset();
    m_contentResultsQuery.reset();
    m_directoryStatus.set(std::nullopt);
    updateFeatures();
    merge(true);
    searchNames(false);
    scheduleContentSearch();
    focusToken = focusToken.value() + 1;
}

void FileSearchModel::toggleFileKind(FileSearchKind kind, bool inCompactStrip)
{
    std::set<FileSearchKind> kinds = kindsThatApply();
    if (kind == FileSearchKind::folders) {
        kinds = kinds.contains(FileSearchKind::folders) ? std::set<FileSearchKind>{}
                                                        : std::set<FileSearchKind>{FileSearchKind::folders};
    } else if (kind == FileSearchKind::any) {
        kinds.clear();
    } else {
        kinds.erase(FileSearchKind::folders);
        if (!kinds.erase(kind)) kinds.insert(kind);
    }
    const bool wasFileScopeKinds = m_fileScopeKinds;
    m_fileScopeKinds = inCompactStrip && !kinds.empty();
    FileSearchOptions options = panelOptions();
    options.kinds = std::move(kinds);
    if (options != panelOptions())
        setPanelOptions(std::move(options));
    else if (m_fileScopeKinds != wasFileScopeKinds)
        refreshPanelFilters();
}

void FileSearchModel::clearPanelFilters()
{
    const FileSearchOrder order = panelOptions().order;
    changingFolder = true;
    filterFolder = nullptr;
    m_fileScopeKinds = false;
    FileSearchOptions cleared;
    cleared.order = order;
    setPanelOptions(cleared);
    changingFolder = false;
    refreshFolderCoverage();
    refreshPanelFilters();
}

void FileSearchModel::toggleExpanded()
{
    m_isExpanded.set(!isExpanded());
    if (m_usesPanelResults) {
        if (isExpanded()) {
            const auto lacksMetadata = [](const FileSearchResult& result) { return !result.metadata; };
            if (std::any_of(m_nameResults.begin(), m_nameResults.end(), lacksMetadata)) searchNames(false);
            if (std::any_of(m_contentResults.begin(), m_contentResults.end(), lacksMetadata)) scheduleContentSearch();
        }
    } else {
        m_usesPanelResults = true;
        merge(false);
        searchNames(false);
        scheduleContentSearch();
    }
    focusToken = focusToken.value() + 1;
}

void FileSearchModel::setShowsPanelFilters(bool shows)
{
    m_showsPanelFilters.set(shows);
    if (m_panelDefaults) m_panelDefaults->setBool(panelFiltersVisibleKey, shows);
}

void FileSearchModel::setFiltersOnTop(bool onTop)
{
    m_filtersOnTop.set(onTop);
    if (m_panelDefaults) m_panelDefaults->setBool(panelFiltersOnTopKey, onTop);
}

bool FileSearchModel::saveFilters(const QString& name)
{
    if (!canSaveFilters()) return false;
    const Folder within = searchFolder();
    const std::optional<QString> path = within ? std::optional(within->path()) : std::nullopt;
    FileSearchOptions options = panelOptions();
    options.kinds = kindsThatApply();
    SavedFileSearches saved = savedSearches.value();
    if (!saved.add(name, path, options)) return false;
    savedSearches = std::move(saved);
    return true;
}

void FileSearchModel::applySavedFilters(const SavedFileSearch& saved)
{
    changingFolder = true;
    selectedFolderIsIndexed = std::nullopt;
    if (folder.value()) {
        folder = nullptr;
        returnPoints.clear();
    }
    m_fileScopeKinds = false;
    setPanelOptions(saved.options);
    filterFolder = saved.folder ? std::make_shared<const FileSearchFolder>(*saved.folder) : nullptr;
    changingFolder = false;
    refreshFolderCoverage();
    refreshPanelFilters();
}

void FileSearchModel::setIndexedLocations(std::vector<FileSearchLocation> locations)
{
    const bool changed = locations != indexedLocations();
    m_indexedLocations.set(std::move(locations));
    if (changed) refreshFolderCoverage();
}

// MARK: Folders

FileSearchModel::Folder FileSearchModel::searchFolder() const
{
    const Folder& entered = folder.value();
    const Folder& filter = filterFolder.value();
    if (entered && filter) {
        const QString enteredPath = m_index.resolvedLocationPath(entered->path());
        const QString filterPath = m_index.resolvedLocationPath(filter->path());
        return filterPath == enteredPath || liesInsideFolder(filterPath, enteredPath) ? filter : entered;
    }
    return entered ? entered : filter;
}

bool FileSearchModel::hasConflictingFolders() const
{
    const Folder& entered = folder.value();
    const Folder& filter = filterFolder.value();
    if (!entered || !filter) return false;
    const QString enteredPath = m_index.resolvedLocationPath(entered->path());
    const QString filterPath = m_index.resolvedLocationPath(filter->path());
    return enteredPath != filterPath && !liesInsideFolder(filterPath, enteredPath) && !liesInsideFolder(enteredPath, filterPath);
}

void FileSearchModel::setFilterFolder(const std::optional<QString>& path)
{
    const Folder& current = filterFolder.value();
    const std::optional<QString> currentPath = current ? std::optional(current->path()) : std::nullopt;
    if (currentPath == path) return;
    selectedFolderIsIndexed = std::nullopt;
    filterFolder = path ? std::make_shared<const FileSearchFolder>(*path) : nullptr;
    refreshFolderCoverage();
    refreshPanelFilters();
}

void FileSearchModel::refreshFolderCoverage()
{
    const Folder target = filterFolder.value() ? filterFolder.value() : folder.value();
    if (!target) {
        selectedFolderIsIndexed = std::nullopt;
        return;
    }
    const QString path = target->path();
    m_index.isFolderIndexed(path, [weak = std::weak_ptr<FileSearchModel*>(m_self), path](bool indexed) {
        auto self = weak.lock();
        if (!self) return;
        FileSearchModel& model = **self;
        const Folder now = model.filterFolder.value() ? model.filterFolder.value() : model.folder.value();
        if (!now || now->path() != path) return;
        if (model.selectedFolderIsIndexed.value() != indexed) model.selectedFolderIsIndexed = indexed;
    });
}

// MARK: Selection

const LauncherRow* FileSearchModel::selectedRow() const
{
    const int index = selection.value();
    const std::vector<LauncherRow>& shown = rows();
    return index >= 0 && std::size_t(index) < shown.size() ? &shown[std::size_t(index)] : nullptr;
}

void FileSearchModel::cancelDelete()
{
    cancel(m_deleteTimeout);
    if (confirmingDelete.value()) confirmingDelete = std::nullopt;
}
