// Entering folders to search inside them and walking back out, and the file manager window that
// a file dialog's suggestions name before its folder is known.
#include "FileSearch/Panel/FileSearchModel.h"

#include <algorithm>

void FileSearchModel::enterFolder(const QString& path, const LauncherRow::ID& returningTo)
{
    if (const Folder& current = folder.value(); current && current->path() == path) return;
    const std::vector<LauncherRow>& shown = rows();
    if (std::none_of(shown.begin(), shown.end(), [&](const LauncherRow& row) { return row.id() == returningTo; })) return;
    const Folder& current = folder.value();
    const FileSearchScope noted = effectiveScope();
    returnPoints.push_back(
        ReturnPoint{current ? std::optional(current->path()) : std::nullopt, query(), noted, returningTo, m_pageLimit});

    changingFolder = true;
    folder = std::make_shared<const FileSearchFolder>(path);
    const std::vector<FileSearchScope> scopes = availableScopes();
    setScope(std::find(scopes.begin(), scopes.end(), noted) != scopes.end() ? noted : FileSearchScope::files);
    finishFolderChange();
}

void FileSearchModel::leaveFolder()
{
    if (returnPoints.empty()) return;
    const ReturnPoint point = returnPoints.back();
    returnPoints.pop_back();
    navigate(point.path, point.query, point.scope, point.selection, point.limit);
}

void FileSearchModel::navigate(const std::optional<QString>& path, const QString& text, FileSearchScope scope,
                               const std::optional<LauncherRow::ID>& selecting, std::optional<int> limit)
{
    changingFolder = true;
    folder = path ? std::make_shared<const FileSearchFolder>(*path) : nullptr;
    const std::vector<FileSearchScope> scopes = availableScopes();
    setScope(std::find(scopes.begin(), scopes.end(), scope) != scopes.end() ? scope : FileSearchScope::files);
    m_pageLimit = limit.value_or(pageSize);
    m_nameResults.clear();
    m_nameResultsQuery.reset();
    m_contentResults.clear();
    m_contentResultsQuery.reset();
    setQuery(text);
    changingFolder = false;
    refreshFolderCoverage();

    if (selecting) {
        const std::vector<LauncherRow>& shown = rows();
        const auto found = std::find_if(shown.begin(), shown.end(),
                                        [&](const LauncherRow& row) { return row.id() == *selecting; });
        if (found != shown.end())
            selection = int(found - shown.begin());
        else
            restoreFolderSelection = *selecting;
    } else {
        restoreFolderSelection.reset();
    }
    focusToken = focusToken.value() + 1;
}

void FileSearchModel::resolveFinderWindow(std::uint32_t windowNumber, const std::optional<QUrl>& url)
{
    if (dialogFolderRows.empty()) return;
    const LauncherRow::FinderWindow* window = dialogFolderRows.front().finderWindowValue();
    if (!window || window->number != windowNumber) return;
    std::optional<FinderSearchFolder> finder;
    if (url) finder = FinderSearchFolder{url->path(), window->title, std::nullopt};
    dialogFolderRows = dialogSuggestions(finder);
    if (showsHomeFolders()) merge(false);
}
