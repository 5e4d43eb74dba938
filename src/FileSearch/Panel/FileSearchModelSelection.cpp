// How the user chooses and acts on the panel's rows: the selection and its keys, the action that
// waits for the results of the current query, Quick Look, Escape, the row menus, the two-step
// delete and the file icons.
#include "FileSearch/Panel/FileSearchModel.h"

#include "FileSearch/Panel/FileContextMenu.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActionMenuItem.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QStyleHints>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint16_t keyY = 16, keyF = 3, keyO = 31, keyE = 14, keyEscape = 53, keyUp = 126, keyDown = 125, keyPageUp = 116,
                        keyPageDown = 121;

constexpr EventFlags selectionModifierMask = EventFlag::shift | EventFlag::control | EventFlag::option | EventFlag::command;

// The four modifiers of a key, nothing else (Caps Lock and the function bits do not count).
EventFlags panelModifiers(const FileSearchModel::KeyPress& key) { return key.flags & selectionModifierMask; }

int firstFileRow(const std::vector<LauncherRow>& rows, const QString& path)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (const FileSearchResult* result = rows[i].fileResult(); result && result->path == path) return int(i);
    return -1;
}

}  // namespace

// MARK: Moving the selection

void FileSearchModel::move(int offset)
{
    restoreFolderSelection.reset();
    const int count = int(rows().size());
    if (count == 0) return;
    if (isPreviewing.value()) {
        if (const std::optional<int> next = adjacentPreviewIndex(offset)) selection = *next;
        return;
    }
    selection = std::min(count - 1, std::max(0, selection.value() + offset));
}

std::optional<int> FileSearchModel::adjacentPreviewIndex(int offset) const
{
    if (offset != 1 && offset != -1) return std::nullopt;
    const std::vector<LauncherRow>& shown = rows();
    for (int i = selection.value() + offset; i >= 0 && i < int(shown.size()); i += offset)
        if (shown[std::size_t(i)].fileResult()) return i;
    return std::nullopt;
}

// MARK: Keys

bool FileSearchModel::handleQuickLookKey(const KeyPress& key)
{
    const EventFlags modifiers = panelModifiers(key);
    if (key.keyCode == keyY || key.characters == QLatin1String("y")) {
        if (key.characters != QLatin1String("y") || modifiers != EventFlag::command) return false;
        if (!key.isRepeat) toggleQuickLook();
        return true;
    }
    if (modifiers != 0 || !isPreviewing.value()) return false;
    switch (key.keyCode) {
    case keyUp: move(-1); return true;
    case keyDown: move(1); return true;
    case keyEscape:
        isPreviewing = false;
        focusToken = focusToken.value() + 1;
        return true;
    default: return false;
    }
}

bool FileSearchModel::handlePanelKey(const KeyPress& key)
{
    const EventFlags modifiers = panelModifiers(key);
    if (key.keyCode == keyO && (modifiers == EventFlag::command || modifiers == EventFlag::control)) {
        if (!key.isRepeat) onShowResultMenu();
        return true;
    }
    if (key.keyCode == keyE && modifiers == EventFlag::control) {
        if (!key.isRepeat) toggleExpanded();
        return true;
    }
    if (modifiers != 0 || !isExpanded()) return false;
    switch (key.keyCode) {
    case keyEscape:
        if (!key.isRepeat) toggleExpanded();
        return true;
    case keyPageUp:
    case keyPageDown:
        if (isPreviewing.value()) return false;
        move(key.keyCode == keyPageUp ? -visiblePageRows : visiblePageRows);
        return true;
    default: return false;
    }
}

bool FileSearchModel::handleFolderKey(const KeyPress& key)
{
    const EventFlags modifiers = panelModifiers(key);
    if (key.keyCode == keyEscape && modifiers == 0 && folder.value()) {
        if (!key.isRepeat) cancelSearch();
        return true;
    }
    if (key.characters == QLatin1String("f") && modifiers == EventFlag::command) {
        const LauncherRow* row = selectedRow();
        const FileSearchResult* result = row ? row->fileResult() : nullptr;
        if (!result || !result->canSearchInside) return false;
        if (!key.isRepeat) {
            const QString path = result->path;
            enterFolder(path, LauncherRow::ID::file(path));
        }
        return true;
    }
    return false;
}

// MARK: The waiting action

void FileSearchModel::finishSelectionAction()
{
    if (!pendingSelectionAction || !isShown()) return;
    const SelectionAction action = *pendingSelectionAction;
    const LauncherRow* row = selectedRow();
    if (row && !row->fileResult()) {
        pendingSelectionAction.reset();
        if (action != SelectionAction::open) return;
        // The handlers may change the rows: they get copies.
        if (const SystemFeature* feature = row->featureValue()) {
            onFeature(SystemFeature(*feature));
        } else if (const PinnedSearchFolder* pinned = row->projectFolder()) {
            const QString path = pinned->path;
            enterFolder(path, LauncherRow::ID::project(path));
        } else if (const LauncherRow::DialogFolder* dialog = row->dialogFolderValue()) {
            onDialogFolder(PinnedSearchFolder(dialog->folder));
        } else if (const LauncherRow::FinderWindow* window = row->finderWindowValue()) {
            onFinderWindow(window->number);
        }
        return;
    }
    if (waitingForNames()) return;
    const FileSearchResult* result = row ? row->fileResult() : nullptr;
    if (searchingContent() && contentResultsQuery() != query()) {
        // A content hit of an older query may be replaced by the current one's: wait for it.
        if (!result || result->snippet) return;
    }
    pendingSelectionAction.reset();
    if (!result) return;
    const FileSearchResult chosen = *result;
    switch (action) {
    case SelectionAction::open:
        onAction(chosen, inFileDialog.value() ? FileAction::Case::goToFolder : FileAction::Case::open);
        break;
    case SelectionAction::reveal: onAction(chosen, FileAction::Case::reveal); break;
    case SelectionAction::preview: showQuickLook(chosen); break;
    }
}

// MARK: Quick Look and Escape

void FileSearchModel::toggleQuickLook()
{
    if (isPreviewing.value()) {
        isPreviewing = false;
        focusToken = focusToken.value() + 1;
        return;
    }
    if (pendingSelectionAction == SelectionAction::preview) {
        pendingSelectionAction.reset();
        return;
    }
    pendingSelectionAction = SelectionAction::preview;
    finishSelectionAction();
}

void FileSearchModel::showQuickLook(const FileSearchResult& result)
{
    const int index = firstFileRow(rows(), result.path);
    if (index < 0) return;
    selection = index;
    pendingSelectionAction.reset();
    cancelDelete();
    isPreviewing = true;
}

void FileSearchModel::cancelSearch()
{
    if (isPreviewing.value()) {
        isPreviewing = false;
        focusToken = focusToken.value() + 1;
    } else if (isExpanded()) {
        toggleExpanded();
    } else if (folder.value()) {
        leaveFolder();
    } else {
        onClose();
    }
}

// MARK: Menus

bool FileSearchModel::canShowResultMenu() const
{
    const LauncherRow* row = selectedRow();
    if (!row) return false;
    if (row->projectFolder()) return true;
    const FileSearchResult* result = row->fileResult();
    if (!result || waitingForNames()) return false;
    if (!result->snippet || !searchingContent()) return true;
    return contentResultsQuery() == query();
}

std::unique_ptr<QMenu> FileSearchModel::contextMenu(const FileSearchResult& result)
{
    const int index = firstFileRow(rows(), result.path);
    if (index < 0) return nullptr;
    selection = index;

    const std::weak_ptr<FileSearchModel*> weak = m_self;
    const QString path = result.path;
    ActionMenuItem* pinItem = nullptr;
    if (result.canSearchInside && !inFileDialog.value()) {
        if (pins.contains(path)) {
            pinItem = new ActionMenuItem(L("取消固定"), QStringLiteral("pin.slash"), [weak, path] {
                if (const auto self = weak.lock()) {
                    (*self)->pins.unpin(path);
                    (*self)->merge(false);
                }
            });
        } else {
            pinItem = new ActionMenuItem(L("固定到常用项目夹"), QStringLiteral("pin"), [weak, path, name = result.name] {
                const auto self = weak.lock();
                if (!self || (*self)->pins.contains(path)) return;
                (*self)->pins.folders.push_back(PinnedSearchFolder{path, name});
                (*self)->pins.save();
            });
        }
    }
    const bool searchable = result.canSearchInside;
    std::unique_ptr<QMenu> menu = FileContextMenu::make(
        result, inFileDialog.value(), pinItem,
        [weak, path, searchable] {
            if (const auto self = weak.lock(); self && searchable) (*self)->enterFolder(path, LauncherRow::ID::file(path));
        },
        [weak, result] {
            if (const auto self = weak.lock()) (*self)->showQuickLook(result);
        },
        [weak, result](const FileAction& action) {
            if (const auto self = weak.lock()) (*self)->onAction(result, action);
        });
    // An item the menu did not take goes with it all the same.
    if (pinItem && !pinItem->parent()) pinItem->setParent(menu.get());
    return menu;
}

std::unique_ptr<QMenu> FileSearchModel::contextMenu(const PinnedSearchFolder& pinned)
{
    const std::vector<LauncherRow>& shown = rows();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const LauncherRow& row) {
        const PinnedSearchFolder* folder = row.projectFolder();
        return folder && folder->path == pinned.path;
    });
    if (found == shown.end()) return nullptr;
    selection = int(found - shown.begin());

    const std::weak_ptr<FileSearchModel*> weak = m_self;
    const QString path = pinned.path;
    auto menu = std::make_unique<QMenu>();
    menu->addAction(new ActionMenuItem(
        L("在此文件夹中搜索"), QStringLiteral("magnifyingglass"),
        [weak, path] {
            if (const auto self = weak.lock()) (*self)->enterFolder(path, LauncherRow::ID::project(path));
        },
        menu.get()));
    menu->addAction(new ActionMenuItem(
        L("取消固定"), QStringLiteral("pin.slash"),
        [weak, path] {
            if (const auto self = weak.lock()) {
                (*self)->pins.unpin(path);
                (*self)->merge(false);
            }
        },
        menu.get()));
    return menu;
}

// MARK: The two-step delete

Duration FileSearchModel::deleteTimeoutInterval()
{
    const int doubleClick = QGuiApplication::styleHints() ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 500;
    return std::max<Duration>(std::chrono::milliseconds(doubleClick) + std::chrono::seconds(2), std::chrono::seconds(3));
}

void FileSearchModel::deleteTapped(const FileSearchResult& result, int clickCount)
{
    if (confirmingDelete.value() == result.path) {
        if (clickCount > 1) return;
        cancelDelete();
        onAction(result, FileAction::Case::trash);
        return;
    }
    cancelDelete();
    confirmingDelete = result.path;
    m_deleteTimeout = after(deleteTimeoutInterval(), [](FileSearchModel& model) {
        model.m_deleteTimeout.reset();
        model.confirmingDelete = std::nullopt;
    });
}

void FileSearchModel::remove(const QString& path)
{
    const LauncherRow* row = selectedRow();
    const bool wasSelected = row && row->fileResult() && row->fileResult()->path == path;
    const int noted = selection.value();
    const auto samePath = [&](const FileSearchResult& result) { return result.path == path; };
    std::erase_if(m_nameResults, samePath);
    std::erase_if(m_contentResults, samePath);
    merge(false);
    if (wasSelected) selection = std::min(noted, std::max(int(rows().size()) - 1, 0));
}

// MARK: Icons

void FileSearchModel::loadIcon(const FileSearchResult& result, std::function<void(const QImage&)> completion)
{
    const QString path = result.path;
    if (const std::optional<QImage> cached = m_iconCache.object(path)) {
        completion(*cached);
        return;
    }
    Workspace& workspace = Workspace::current();
    // The icon is looked up on the icon queue; its pixels are drawn on the main thread, where
    // pixmaps may be made on every platform.
    iconQueue().async([weak = std::weak_ptr<FileSearchModel*>(m_self), path, &workspace, completion = std::move(completion)] {
        // The model waits for a running lookup when it goes; a lookup queued for a model already
        // gone never touches the workspace (nor the host it belonged to).
        if (weak.expired()) return;
        const QIcon icon = workspace.icon(path);
        QSize size(32, 32);
        for (const QSize& s : icon.availableSizes())
            if (s.width() * s.height() > size.width() * size.height()) size = s;
        const std::int64_t cost = std::max<std::int64_t>(std::int64_t(size.width()) * size.height() * 16, 32'768);
        MainQueue::async([weak, path, icon, size, cost, completion] {
            const QImage image = icon.isNull() ? QImage() : icon.pixmap(size).toImage();
            if (const auto self = weak.lock()) (*self)->m_iconCache.setObject(path, image, cost);
            completion(image);
        });
    });
}
