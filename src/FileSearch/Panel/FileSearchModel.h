#pragma once

#include "Base/Geometry.h"
#include "Base/Locked.h"
#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Base/Scheduler.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Content/ContentIndexing.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Index/FileSearchFolder.h"
#include "FileSearch/Panel/CompactSearchPresentation.h"
#include "FileSearch/Panel/FileAction.h"
#include "FileSearch/Panel/FileIconCache.h"
#include "FileSearch/Panel/FileRowButton.h"
#include "FileSearch/Panel/FileSearchScope.h"
#include "FileSearch/Panel/LauncherRow.h"
#include "FileSearch/Panel/PinnedSearchFolder.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "FileSearch/Places/FinderSearchFolder.h"
#include "FileSearch/Places/PinnedSearchFolders.h"
#include "FileSearch/Places/SavedFileSearches.h"
#include "FileSearch/Query/FileSearchOptions.h"
#include "FileSearch/Query/FileSearchRangeKind.h"
#include "FileSearch/Query/FileSearchResult.h"
#include "FileSearch/Search/FileNameSearch.h"
#include "Platform/EventFlags.h"
#include "Shared/Config/FileSearchLocation.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class OpenHistory;
class QMenu;
class UserDefaults;

// The search panel's model: the query of the input row, the rows shown, and the pipeline between
// them. Every assignment of the query starts a cancellable name search on the file-name index,
// schedules a content search a moment later and matches the system features at once; the answers
// come back on the main thread and are merged into `rows`. A result list is shown only while the
// query it was computed for is the current one, and an answer of a superseded search is dropped.
//
// Main thread only. Delayed work and search completions hold the model weakly: once it is gone they
// do nothing.
class FileSearchModel {
public:
    // What a key or a double click asks of the selected row while its results may be on their way.
    enum class SelectionAction { open, reveal, preview };

    // One level of the stack of entered folders.
    struct ReturnPoint {
        std::optional<QString> path;  // the folder entered at that level; none at the top
        QString query;
        FileSearchScope scope;
        LauncherRow::ID selection;  // the row the next folder was entered from
        int limit = 60;
        bool operator==(const ReturnPoint&) const = default;
    };

    // A search's cancellation token: false until the search is superseded. Compared by identity.
    using Token = std::shared_ptr<Locked<bool>>;
    using Folder = std::shared_ptr<const FileSearchFolder>;

    static constexpr int pageSize = 60;  // panel results per page, and each load more
    static constexpr int compactNameLimit = 60;  // name results asked for in the compact panel
    static constexpr int compactContentLimit = 30;  // content hits asked for in the compact panel
    static constexpr int compactAllNames = 6;  // names kept in scope all when new hits follow
    static constexpr Duration staleClearDelay = std::chrono::milliseconds(100);
    static constexpr Duration indexRefreshDelay = std::chrono::milliseconds(120);
    static constexpr Duration contentSearchDelay = std::chrono::milliseconds(80);
    static constexpr int iconCountLimit = 300;
    static constexpr std::int64_t iconCostLimit = 16'777'216;
    static constexpr int typeIconCountLimit = 256;
    static inline const QString panelFiltersVisibleKey = QStringLiteral("fileSearch.panelFiltersVisible");
    static inline const QString panelFiltersOnTopKey = QStringLiteral("fileSearch.panelFiltersOnTop");
    static inline const QString iconQueueName = QStringLiteral("Tovrane.FileSearch.icons");

    // `pinDefaults` keeps the filter visibility, the pinned folders and the saved filters; without
    // it nothing is read or written.
    FileSearchModel(FileIndexing& index, ContentIndexing& contentIndex, UserDefaults* pinDefaults);
    ~FileSearchModel();
    FileSearchModel(const FileSearchModel&) = delete;
    FileSearchModel& operator=(const FileSearchModel&) = delete;

    // Icons by file type, shared by every model, and the queue icons are read on; made on first use.
    static FileIconCache& typeIconCache();
    // The icon of the result's kind, shown until its own icon arrives: folders ("__folder__"),
    // files without an extension ("__data__") and each extension ("ext:<ext>", application bundles
    // among them), each asked of the workspace once and kept in typeIconCache().
    static QImage placeholderIcon(const FileSearchResult& result);
    static SerialQueue& iconQueue();

#define TOVRANE_SEARCH_PUBLISHED(Type, name, Name)                                                                               \
    const Type& name() const { return m_##name.value(); }                                                                        \
    [[nodiscard]] Subscription subscribe##Name(std::function<void(const Type&)> handler)                                         \
    {                                                                                                                            \
        return m_##name.subscribe(std::move(handler));                                                                           \
    }

    // MARK: Stored state, in the order of the field table

    // The input row's text; every assignment, also of an equal text, runs the pipeline.
    TOVRANE_SEARCH_PUBLISHED(QString, query, Query)
    void setQuery(QString query);
    // The rows shown, in display order; assigned by the merge only.
    TOVRANE_SEARCH_PUBLISHED(std::vector<LauncherRow>, rows, Rows)
    // Folder labels of equally named results by path; recomputed with every assignment of rows.
    const QHash<QString, QString>& duplicateFolderLabels() const { return m_duplicateFolderLabels; }
    const std::vector<SystemFeature>& featureResults() const { return m_featureResults; }
    Published<int> selection{0};
    Published<bool> isPreviewing{false};
    Published<int> focusToken{0};
    TOVRANE_SEARCH_PUBLISHED(bool, isExpanded, IsExpanded)
    UserDefaults* panelDefaults() const { return m_panelDefaults; }
    TOVRANE_SEARCH_PUBLISHED(bool, showsPanelFilters, ShowsPanelFilters)
    void setShowsPanelFilters(bool shows);
    TOVRANE_SEARCH_PUBLISHED(bool, filtersOnTop, FiltersOnTop)
    void setFiltersOnTop(bool onTop);
    TOVRANE_SEARCH_PUBLISHED(FileSearchOptions, panelOptions, PanelOptions)
    void setPanelOptions(FileSearchOptions options);
    bool fileScopeKinds() const { return m_fileScopeKinds; }
    Published<Folder> filterFolder;
    Published<std::optional<bool>> selectedFolderIsIndexed;
    TOVRANE_SEARCH_PUBLISHED(std::vector<FileSearchLocation>, indexedLocations, IndexedLocations)
    void setIndexedLocations(std::vector<FileSearchLocation> locations);
    bool usesPanelResults() const { return m_usesPanelResults; }
    int pageLimit() const { return m_pageLimit; }
    TOVRANE_SEARCH_PUBLISHED(bool, hasMoreResults, HasMoreResults)
    TOVRANE_SEARCH_PUBLISHED(bool, searchesContent, SearchesContent)
    void setSearchesContent(bool searches);
    TOVRANE_SEARCH_PUBLISHED(FileSearchScope, scope, Scope)
    void setScope(FileSearchScope scope);
    Published<Folder> folder;
    std::vector<ReturnPoint> returnPoints;
    // Set while several fields change together: the scope and option setters then start no refresh
    // and the query keeps the page limit.
    bool changingFolder = false;
    std::optional<LauncherRow::ID> restoreFolderSelection;
    Published<bool> inFileDialog{false};
    Published<bool> finderAccessDenied{false};
    std::vector<LauncherRow> dialogFolderRows;
    Published<std::optional<CompactSearchPresentation>> compactPresentation;
    TOVRANE_SEARCH_PUBLISHED(bool, searchingContent, SearchingContent)
    std::optional<QString> hoveredPath;
    Published<std::optional<QString>> confirmingDelete;
    std::unordered_map<FileRowButton::Slot, Rect> buttonFrames;
    bool isShown() const { return m_isShown; }
    void setIsShown(bool shown);
    FileIndexing& index() const { return m_index; }
    ContentIndexing& contentIndex() const { return m_contentIndex; }
    PinnedSearchFolders pins;
    Published<SavedFileSearches> savedSearches;
    // The open history whose boosts rank results; set by the controller, which keeps it.
    OpenHistory* history = nullptr;

    std::function<void(const FileSearchResult&, const FileAction&)> onAction = [](const FileSearchResult&, const FileAction&) {};
    std::function<void(const PinnedSearchFolder&)> onDialogFolder = [](const PinnedSearchFolder&) {};
    std::function<void(std::uint32_t)> onFinderWindow = [](std::uint32_t) {};
    std::function<void(const SystemFeature&)> onFeature = [](const SystemFeature&) {};
    std::function<void()> onClose = [] {};
    std::function<void()> onShowResultMenu = [] {};
    std::function<void()> onChooseFolder = [] {};
    std::function<void(const QString&)> onAddLocation = [](const QString&) {};
    std::function<void()> onSaveFilters = [] {};
    std::function<void(FileSearchRangeKind)> onEditBounds = [](FileSearchRangeKind) {};

    std::optional<FinderSearchFolder> finderFolder;
    TOVRANE_SEARCH_PUBLISHED(std::optional<FileNameSearch::DirectoryStatus>, directoryStatus, DirectoryStatus)
    const FileMatcher::Query& parsedQuery() const { return m_parsedQuery; }
    TOVRANE_SEARCH_PUBLISHED(Token, activeNameSearch, ActiveNameSearch)
    const std::vector<FileSearchResult>& nameResults() const { return m_nameResults; }
    const std::optional<QString>& nameResultsQuery() const { return m_nameResultsQuery; }
    std::optional<SelectionAction> pendingSelectionAction;
    const std::vector<FileSearchResult>& contentResults() const { return m_contentResults; }
    const std::optional<QString>& contentResultsQuery() const { return m_contentResultsQuery; }
    FileIconCache& iconCache() { return m_iconCache; }
    int visiblePageRows = 10;

#undef TOVRANE_SEARCH_PUBLISHED

    // MARK: Derived values

    std::vector<FileSearchResult> results() const;
    bool waitingForNames() const;
    bool needsLongerQuery() const;
    bool showsStatus() const;
    std::optional<int> contentStart() const;
    bool showsHomeFolders() const;
    bool includesSystemFeatures() const;
    bool searchesTextForQuery() const;
    QStringList nameHighlightTerms() const;
    QStringList contentHighlightTerms() const;

    // MARK: Scopes and filters

    // The scopes offered now, in picker order.
    std::vector<FileSearchScope> availableScopes() const;
    // The chosen scope while it is offered, else files.
    FileSearchScope effectiveScope() const;
    bool searchesNames() const;
    void cycleScope(bool reverse);
    // The chosen kinds, or none when they came from the compact strip outside the files scope.
    std::set<FileSearchKind> kindsThatApply() const;
    // The options both searches get.
    FileSearchOptions searchOptions() const;
    // The name search the model asks the index for now: the parsed query, the page, the open
    // history's boosts, the file manager's front folder, the scope and the options.
    FileNameRequest nameRequest() const;
    bool hasPanelFilters() const;
    bool canSaveFilters() const;
    void toggleFileKind(FileSearchKind kind, bool inCompactStrip);
    void clearPanelFilters();
    void toggleExpanded();
    // Saves the current filters under the name; false when there is nothing to save or the name is
    // blank or taken.
    bool saveFilters(const QString& name);
    void applySavedFilters(const SavedFileSearch& saved);

    // MARK: Folders

    // The folder the searches run in: the filter folder when it lies in the entered folder, else
    // the entered folder; whichever is set alone.
    Folder searchFolder() const;
    // An entered folder and a filter folder of which neither lies inside the other.
    bool hasConflictingFolders() const;
    // Searches inside `path`, entered from the row `returningTo` (which must be on screen); the
    // way back returns to the query, scope, page size and row of now.
    void enterFolder(const QString& path, const LauncherRow::ID& returningTo);
    // Back one level of entered folders; nothing at the top.
    void leaveFolder();
    void navigate(const std::optional<QString>& path, const QString& query, FileSearchScope scope,
                  const std::optional<LauncherRow::ID>& selecting, std::optional<int> limit);
    // A file manager window's folder, read: the window's row of the dialog suggestions becomes a
    // folder row, or goes when the window shows no folder.
    void resolveFinderWindow(std::uint32_t windowNumber, const std::optional<QUrl>& url);
    void setFilterFolder(const std::optional<QString>& path);
    // Asks the index whether the filter or entered folder is indexed; a stale answer is ignored.
    void refreshFolderCoverage();

    // MARK: Showing

    // The heights the compact panel needs now: the file-type strip (44 in the files scope outside
    // folders and dialogs) and the result area (the Quick Look pane, up to eight rows with their
    // section allowance, or the status); both 0 while expanded.
    CompactSearchHeights preferredCompactHeights() const;
    // A fresh search for a new showing: compact, no folder, no filters, the files scope, an empty
    // query; in a file dialog the dialog's folder suggestions.
    void prepareForShow(bool inFileDialog, const std::optional<FinderSearchFolder>& dialogFinderFolder);
    // The folders offered to a file dialog, each once: the file manager's window, the pinned
    // folders, the recent dialog folders.
    std::vector<LauncherRow> dialogSuggestions(const std::optional<FinderSearchFolder>& finder) const;

    // MARK: Selection

    // The row at `selection`, or null.
    const LauncherRow* selectedRow() const;
    // Carries out the pending action once the results allow it.
    void finishSelectionAction();
    void cancelDelete();

    // A key press as the panel's handlers read it: the Mac key code, the event flags, the
    // character the key types without modifiers (lower-cased) and whether it is a repeat.
    struct KeyPress {
        std::uint16_t keyCode = 0;
        EventFlags flags = 0;
        QString characters;
        bool isRepeat = false;
    };
    // Moves the selection by `offset` rows, without wrapping; while previewing, to the next file row.
    void move(int offset);
    // The next file row in the direction of `offset` (+1 or -1) from the selection.
    std::optional<int> adjacentPreviewIndex(int offset) const;
    // The panel's key table; each says whether it took the key.
    bool handleQuickLookKey(const KeyPress& key);
    bool handlePanelKey(const KeyPress& key);
    bool handleFolderKey(const KeyPress& key);
    void toggleQuickLook();
    void showQuickLook(const FileSearchResult& result);
    // Escape: closes Quick Look, else the expanded layout, else the folder, else the panel.
    void cancelSearch();
    bool canShowResultMenu() const;
    // The menus of a file row and of a pinned folder row, built now; both select their row first.
    // None when the row is not shown.
    std::unique_ptr<QMenu> contextMenu(const FileSearchResult& result);
    std::unique_ptr<QMenu> contextMenu(const PinnedSearchFolder& folder);
    // The delete button: a first click arms the row, a later single click moves it to the Trash.
    void deleteTapped(const FileSearchResult& result, int clickCount);
    // How long an armed delete button waits for its confirming click.
    static Duration deleteTimeoutInterval();
    // Takes a file that went to the Trash out of the results.
    void remove(const QString& path);
    // The icon of a result's file, read once off the main thread and cached; the completion runs on
    // the main thread.
    void loadIcon(const FileSearchResult& result, std::function<void(const QImage&)> completion);

    // MARK: Pipeline

    // The next page: 60 more results, searched again.
    void loadMore();
    // Merges the sources into `rows` again (after a pinned folder was removed, for instance).
    void merge(bool resetSelection);
    static QHash<QString, QString> folderLabels(const std::vector<LauncherRow>& rows);

private:
    void finishFolderChange();
    void queryChanged();
    void searchNames(bool resetSelection);
    void acceptPage(const Token& token, bool resetSelection, const FileNameSearch::Page& page);
    void scheduleContentSearch();
    void acceptContent(const Token& token, const QString& text, const std::vector<ContentIndexing::Hit>& hits);
    void invalidateContentSearch();
    void updateFeatures();
    void mergePanelResults(const std::vector<FileSearchResult>& names, const std::vector<FileSearchResult>& contents);
    void assignRows(std::vector<LauncherRow> rows);
    void refreshScope();
    void refreshPanelFilters();
    void fileCountChanged();
    void contentResultsChanged();
    void cancelActiveNameSearch();
    void closePreview();
    QHash<QString, double> currentBoosts() const;

    // A cancellable task on the main queue after `delay`, run with the model while it exists.
    CancellationFlag after(Duration delay, std::function<void(FileSearchModel&)> work);
    static void cancel(std::optional<CancellationFlag>& task);

    FileIndexing& m_index;
    ContentIndexing& m_contentIndex;
    UserDefaults* m_panelDefaults;
    Scheduler& m_scheduler;

    Published<QString> m_query;
    Published<std::vector<LauncherRow>> m_rows;
    QHash<QString, QString> m_duplicateFolderLabels;
    std::vector<SystemFeature> m_featureResults;
    // The catalogue's features that the desktop has a place for, asked once each time the panel
    // shows (the desktop's programs seldom change while it is up; asking costs more than a search).
    std::optional<std::vector<SystemFeature>> m_offeredFeatures;
    Published<bool> m_isExpanded{false};
    Published<bool> m_showsPanelFilters{true};
    Published<bool> m_filtersOnTop{false};
    Published<FileSearchOptions> m_panelOptions;
    bool m_fileScopeKinds = false;
    Published<std::vector<FileSearchLocation>> m_indexedLocations;
    bool m_usesPanelResults = false;
    int m_pageLimit = pageSize;
    Published<bool> m_hasMoreResults{false};
    Published<bool> m_searchesContent{false};
    Published<FileSearchScope> m_scope{FileSearchScope::files};
    Published<bool> m_searchingContent{false};
    bool m_isShown = false;
    Published<std::optional<FileNameSearch::DirectoryStatus>> m_directoryStatus;
    FileMatcher::Query m_parsedQuery;
    Published<Token> m_activeNameSearch;
    bool m_namesNeedRefresh = false;
    std::optional<CancellationFlag> m_pendingStaleClear;
    std::optional<CancellationFlag> m_pendingIndexRefresh;
    std::vector<FileSearchResult> m_nameResults;
    std::optional<QString> m_nameResultsQuery;
    std::vector<FileSearchResult> m_contentResults;
    std::optional<QString> m_contentResultsQuery;
    Token m_contentCancelled = std::make_shared<Locked<bool>>(false);
    std::optional<CancellationFlag> m_pendingContentSearch;
    bool m_contentNeedsRefresh = false;
    std::optional<CancellationFlag> m_deleteTimeout;
    FileIconCache m_iconCache{iconCountLimit, iconCostLimit};
    std::vector<Subscription> m_subscriptions;

    // What delayed work and completions hold: the model while it lives.
    std::shared_ptr<FileSearchModel*> m_self;
};
