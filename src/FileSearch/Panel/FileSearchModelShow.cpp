// What the search panel model does for a new showing, and the heights of the compact panel.
#include "FileSearch/Panel/FileSearchModel.h"

#include "FileSearch/Places/OpenHistory.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace {

// The standardised form of an absolute folder path; none for a relative one.
std::optional<QString> standardizedFolder(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    return QDir::cleanPath(path);
}

QString lastComponent(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return name.isEmpty() ? path : name;
}

}  // namespace

CompactSearchHeights FileSearchModel::preferredCompactHeights() const
{
    if (isExpanded()) return {};
    CompactSearchHeights heights;
    if (!folder.value() && !inFileDialog.value() && effectiveScope() == FileSearchScope::files) heights.fileTypes = 44;
    const bool allowance = (showsHomeFolders() && !inFileDialog.value() && !pins.folders.empty()) || contentStart().has_value();
    const std::size_t count = rows().size();
    if (isPreviewing.value())
        heights.results = 394;
    else if (count > 0)
        heights.results = (allowance ? 26 : 0) + double(std::min<std::size_t>(count, 8)) * 46 + 56;
    else if (showsStatus())
        heights.results = 64;
    return heights;
}

void FileSearchModel::prepareForShow(bool inFileDialog, const std::optional<FinderSearchFolder>& dialogFinderFolder)
{
    this->inFileDialog = inFileDialog;
    finderAccessDenied = false;
    dialogFolderRows = inFileDialog ? dialogSuggestions(dialogFinderFolder) : std::vector<LauncherRow>{};
    returnPoints.clear();
    hoveredPath.reset();
    m_isExpanded.set(false);
    m_usesPanelResults = false;

    changingFolder = true;
    m_fileScopeKinds = false;
    setPanelOptions(FileSearchOptions{});
    filterFolder = nullptr;
    folder = nullptr;
    setScope(FileSearchScope::files);
    finishFolderChange();
}

std::vector<LauncherRow> FileSearchModel::dialogSuggestions(const std::optional<FinderSearchFolder>& finder) const
{
    std::vector<LauncherRow> rows;
    QSet<QString> seen;
    const auto offer = [&](const QString& path, const QString& name, DialogFolderSource source) {
        const std::optional<QString> standardized = standardizedFolder(path);
        if (!standardized || seen.contains(*standardized)) return;
        seen.insert(*standardized);
        rows.push_back(LauncherRow::dialogFolder(PinnedSearchFolder{*standardized, name}, source));
    };
    if (finder) {
        if (finder->path)
            offer(*finder->path, finder->title, DialogFolderSource::finder);
        else if (finder->windowID)
            rows.push_back(LauncherRow::finderWindow(*finder->windowID, finder->title));
    }
    for (const PinnedSearchFolder& pinned : pins.folders) offer(pinned.path, pinned.name, DialogFolderSource::pinned);
    if (history)
        for (const QString& recent : history->recentDialogFolders())
            offer(recent, lastComponent(recent), DialogFolderSource::recent);
    return rows;
}

// The end of a change of folder: the first page of nothing, an empty query, the folder's coverage
// read again and the field focused.
void FileSearchModel::finishFolderChange()
{
    m_pageLimit = pageSize;
    m_nameResults.clear();
    m_nameResultsQuery.reset();
    m_contentResults.clear();
    m_contentResultsQuery.reset();
    setQuery(QString());
    changingFolder = false;

    refreshFolderCoverage();
    restoreFolderSelection.reset();
    focusToken = focusToken.value() + 1;
}
