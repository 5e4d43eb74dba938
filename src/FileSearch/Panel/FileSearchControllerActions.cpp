// What the panel's rows, keys and menus ask of the controller beyond showing and hiding: acting on
// a result, the result menu, the panel's keys, choosing a folder, sending a file dialog to a
// folder and reading the file manager's window. The lookups that may block run on queues of the
// controller; their answers come back on the main thread while the controller lives, and a
// replaced lookup's answer is dropped.
#include "FileSearch/Panel/FileSearchController.h"

#include "Base/Log.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Index/FileSearchFolder.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchPanel.h"
#include "FileSearch/Places/FinderSearchFolder.h"
#include "FileSearch/Places/OpenHistory.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pasteboard.h"
#include "Platform/QtKeyMap.h"
#include "Platform/SystemSound.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/UI/SearchQuery.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

// Runs `work` with the controller while it lives (on the main thread).
template <typename Work>
auto withController(const std::weak_ptr<FileSearchController*>& weak, Work work)
{
    return [weak, work = std::move(work)]() mutable {
        if (const auto alive = weak.lock()) work(**alive);
    };
}

void beep() { HostServices::current().service<SystemSound>()->beep(); }

QUrl resultURL(const FileSearchResult& result)
{
    QString path = result.path;
    if (result.isDirectory && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

QDateTime wallNow()
{
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(currentScheduler().wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count(), Qt::UTC);
}

QString unreachableFolderMessage() { return L("无法前往这个位置，请检查文件夹是否仍然可用。"); }

// Whether the search field (or whatever edits text in the panel) is composing.
bool composing(QWidget* focus) { return focus && isComposing(focus); }

// Gives the search panel's key presses to its controller before any widget sees them, and notes a
// left mouse-up in the panel for the time it is being handled.
class FileSearchKeyFilter : public QObject {
public:
    FileSearchKeyFilter(std::weak_ptr<FileSearchController*> controller, QWidget* panel)
        : m_controller(std::move(controller)), m_panel(panel)
    {
    }

    std::function<void(std::optional<QPoint>)> onMouseUp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_panel || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != m_panel) return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && onMouseUp) onMouseUp(widget->mapTo(m_panel, mouse->position().toPoint()));
            return false;
        }
        // A key the handlers leave alone comes by here again as it goes on to the parent widgets;
        // they leave it alone again, as handling it is all they change.
        if (event->type() != QEvent::KeyPress) return false;
        const auto alive = m_controller.lock();
        return alive && (*alive)->handleKey(*static_cast<QKeyEvent*>(event));
    }

private:
    std::weak_ptr<FileSearchController*> m_controller;
    QPointer<QWidget> m_panel;
};

}  // namespace

// MARK: Keys

void FileSearchController::installKeyMonitor()
{
    auto filter = std::make_unique<FileSearchKeyFilter>(m_self, m_panel.get());
    filter->onMouseUp = [weak = std::weak_ptr<FileSearchController*>(m_self)](std::optional<QPoint> at) {
        const auto alive = weak.lock();
        if (!alive) return;
        (*alive)->m_mouseUp = at;
        // Current only while this release is being handled.
        MainQueue::async(withController(weak, [](FileSearchController& self) { self.m_mouseUp.reset(); }));
    };
    qApp->installEventFilter(filter.get());
    m_keyFilter = std::move(filter);
}

bool FileSearchController::handleKey(const QKeyEvent& event)
{
    if (!m_panel || !m_model || m_showingModal) return false;
    const std::optional<QtKeyMap::MacKey> mac = QtKeyMap::fromQt(event);
    if (!mac) return false;
    FileSearchModel& m = *m_model;
    FileSearchModel::KeyPress key;
    key.keyCode = mac->keyCode;
    key.flags = mac->flags;
    key.isRepeat = event.isAutoRepeat();
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        key.characters = QChar(u'a' + (event.key() - Qt::Key_A));
    else if (!event.text().isEmpty() && event.text().at(0).isPrint())
        key.characters = event.text().toLower();

    const bool marked = composing(m_panel->focusWidget());
    if (!marked && (m.handleQuickLookKey(key) || m.handlePanelKey(key) || m.handleFolderKey(key))) return true;
    const bool isReturn = key.keyCode == 36 || key.keyCode == 76;
    if (isReturn && (key.flags & (EventFlag::control | EventFlag::command))) {
        // While composing, the input method has the key.
        if (marked) return false;
        m.pendingSelectionAction = FileSearchModel::SelectionAction::reveal;
        m.finishSelectionAction();
        return true;
    }
    return false;
}

// MARK: File actions

void FileSearchController::perform(const FileAction& action, const FileSearchResult& result)
{
    const QUrl url = resultURL(result);
    if (action.value() == FileAction::Case::trash) {
        trash(url);
        return;
    }
    if (action.value() == FileAction::Case::goToFolder) {
        goToDialogFolder(result.path, false);
        return;
    }
    hide();
    m_history->record(result.path, wallNow());
    Workspace& workspace = Workspace::current();
    switch (action.value()) {
    case FileAction::Case::openWith:
    case FileAction::Case::open: {
        const bool opened = action.value() == FileAction::Case::open ? workspace.open(url)
                                                                     : workspace.open(url, action.application());
        if (!opened) {
            Log::app().error(QStringLiteral("文件搜索：打开失败：") + result.path);
            beep();
        }
        break;
    }
    case FileAction::Case::reveal: workspace.activateFileViewerSelecting({url}); break;
    case FileAction::Case::copy: {
        PasteboardItem item;
        item.setString(url.toString(QUrl::FullyEncoded), PasteboardType::fileURL);
        Pasteboard::current().write({item});
        break;
    }
    case FileAction::Case::copyPath: {
        PasteboardItem item;
        item.setString(result.path);
        Pasteboard::current().write({item});
        break;
    }
    case FileAction::Case::goToFolder:
    case FileAction::Case::trash: break;
    }
}

void FileSearchController::trash(const QUrl& url)
{
    const std::weak_ptr<FileSearchController*> weak = m_self;
    Workspace::current().recycle({url}, [weak, url](const std::vector<Workspace::Recycled>& answers) {
        std::optional<Workspace::RecycleError> error;
        std::optional<QUrl> moved;
        if (answers.empty()) error = Workspace::RecycleError{};
        for (const Workspace::Recycled& answer : answers) {
            if (answer.error) error = answer.error;
            if (answer.newURL) moved = answer.newURL;
        }
        MainQueue::async([weak, url, error, moved] {
            if (moved) {
                if (const auto alive = weak.lock())
                    (*alive)->m_trashObservers.notify(url.adjusted(QUrl::StripTrailingSlash).toLocalFile(),
                                                      moved->adjusted(QUrl::StripTrailingSlash).toLocalFile());
            }
            if (error) {
                Log::app().error(QStringLiteral("文件搜索：移到废纸篓失败：%1").arg(error->description));
                beep();
                return;
            }
            const auto alive = weak.lock();
            if (!alive) return;
            FileSearchController& self = **alive;
            const QString path = url.adjusted(QUrl::StripTrailingSlash).toLocalFile();
            self.model().remove(path);
            self.m_index->refresh(QFileInfo(path).path());
        });
    });
}

// MARK: The result menu

void FileSearchController::showResultMenu()
{
    if (m_showingModal || !panelVisible() || !m_panel->isKey()) return;
    QWidget* content = m_panel->contentWidget();
    if (!content || composing(m_panel->focusWidget())) return;
    FileSearchModel& m = model();
    if (!m.canShowResultMenu()) return;
    m.pendingSelectionAction.reset();
    m.cancelDelete();

    std::unique_ptr<QMenu> made;
    if (const LauncherRow* row = m.selectedRow()) {
        if (const FileSearchResult* result = row->fileResult())
            made = m.contextMenu(FileSearchResult(*result));
        else if (const PinnedSearchFolder* pinned = row->projectFolder())
            made = m.contextMenu(PinnedSearchFolder(*pinned));
    }
    if (!made) return;

    QPoint at(24, content->height() - 24);
    if (m_mouseUp) at = content->mapFrom(m_panel.get(), *m_mouseUp);
    QMenu* menu = made.release();
    m_showingModal = true;
    const std::weak_ptr<FileSearchController*> weak = m_self;
    QObject::connect(menu, &QMenu::aboutToHide, menu, [weak, menu] {
        menu->deleteLater();
        const auto alive = weak.lock();
        if (!alive) return;
        (*alive)->m_showingModal = false;
        // After the chosen item has run.
        MainQueue::async(withController(weak, [](FileSearchController& self) {
            if (!self.panelVisible()) return;
            if (self.m_panel->isKey())
                self.refront();
            else
                self.hide();
        }));
    });
    menu->popup(content->mapToGlobal(at));
}

// MARK: Folders

void FileSearchController::chooseFolder()
{
    if (m_showingModal) return;
    FileSearchModel& m = model();
    FolderChooser::Options options;
    options.prompt = L("选择文件夹");
    options.canCreateFolders = false;
    if (const FileSearchModel::Folder folder = m.searchFolder())
        options.startingFolder = m_index->resolvedLocationPath(folder->path());
    else if (m.finderFolder && m.finderFolder->path)
        options.startingFolder = m_index->resolvedLocationPath(*m.finderFolder->path);
    const std::shared_ptr<FolderChooser> chooser = HostServices::current().service<FolderChooser>(
        [] { return std::make_shared<DialogFolderChooser>(); });
    m_showingModal = true;
    const std::optional<QString> chosen = chooser->chooseFolder(options);
    m_showingModal = false;
    if (!panelVisible()) return;
    if (chosen) m.setFilterFolder(QDir::cleanPath(*chosen));
    refront();
}

void FileSearchController::finishLookups()
{
    // A file manager window's answer may start a dialog lookup only on the main thread, after this.
    if (m_finderLookups) m_finderLookups->sync([] {});
    if (m_dialogLookups) m_dialogLookups->sync([] {});
}

void FileSearchController::goToDialogFolder(const QString& path, bool requiresDirectory)
{
    if (!m_dialog) return;
    FileSearchModel& m = model();
    const LauncherRow* row = m.selectedRow();
    const std::optional<LauncherRow::ID> noted = row ? std::optional(row->id()) : std::nullopt;
    const QString notedQuery = m.query();
    if (m_dialogNavigation) m_dialogNavigation->cancel();
    const CancellationFlag cancel;
    m_dialogNavigation = cancel;
    if (!m_dialogLookups)
        m_dialogLookups = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileSearch.dialogFolder"),
                                                        QualityOfService::userInitiated);
    const QUrl url = QUrl::fromLocalFile(path);
    const std::weak_ptr<FileSearchController*> weak = m_self;
    m_dialogLookups->async([=] {
        if (cancel.isCancelled()) return;
        const std::optional<QUrl> folder = FileDialogTarget::folder(url, requiresDirectory);
        MainQueue::async(withController(weak, [=](FileSearchController& self) {
            if (cancel.isCancelled() || !self.panelVisible() || !self.m_panel->isKey() || !self.m_dialog) return;
            FileSearchModel& model = self.model();
            const LauncherRow* now = model.selectedRow();
            const std::optional<LauncherRow::ID> selected = now ? std::optional(now->id()) : std::nullopt;
            if (selected != noted || model.query() != notedQuery) return;
            if (!folder) {
                self.showSearchAlert(unreachableFolderMessage());
                return;
            }
            const auto dialog = std::make_shared<FileDialogTarget>(*self.m_dialog);
            self.hide();
            dialog->navigate(
                *folder,
                [weak, dialog, cancel, path, folder](FileDialogTarget::Navigation outcome) {
                    switch (outcome) {
                    case FileDialogTarget::Navigation::confirmed:
                        if (const auto alive = weak.lock()) {
                            OpenHistory& history = *(*alive)->m_history;
                            history.record(path, wallNow());
                            history.recordDialogFolder(folder->adjusted(QUrl::StripTrailingSlash).toLocalFile());
                        }
                        break;
                    case FileDialogTarget::Navigation::entered: break;
                    case FileDialogTarget::Navigation::failed:
                        if (!cancel.isCancelled()) beep();
                        break;
                    }
                },
                cancel);
        }));
    });
}

void FileSearchController::readFinderWindow(std::uint32_t windowNumber, bool onSelection)
{
    if (m_showingModal) return;
    if (m_finderLookup) m_finderLookup->cancel();
    if (onSelection) m_showingModal = true;
    const CancellationFlag cancel;
    m_finderLookup = cancel;
    if (!m_finderLookups)
        m_finderLookups = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.FileSearch.finderWindow"),
                                                        QualityOfService::userInitiated);
    // A self-test never meets the permission prompt.
    const bool askPermission = onSelection && !selfTest();
    const std::weak_ptr<FileSearchController*> weak = m_self;
    m_finderLookups->async([=] {
        const FinderSearchFolder::WindowURL answer = FinderSearchFolder::windowURL(windowNumber, askPermission);
        MainQueue::async(withController(weak, [=](FileSearchController& self) {
            if (onSelection) self.m_showingModal = false;
            if (cancel.isCancelled() || !self.m_model || !self.m_model->isShown()) return;
            FileSearchModel& model = *self.m_model;
            if (!onSelection) {
                if (!answer.error) model.resolveFinderWindow(windowNumber, answer.url);
                return;
            }
            if (!self.m_dialog || !self.m_dialog->isActive()) {
                self.hide();
                return;
            }
            if (self.panelVisible()) self.m_panel->makeKeyAndOrderFront();
            const LauncherRow* row = model.selectedRow();
            const LauncherRow::FinderWindow* window = row ? row->finderWindowValue() : nullptr;
            if (!window || window->number != windowNumber) return;
            if (answer.error) {
                if (answer.error->code == -1743 || answer.error->code == -1744)
                    model.finderAccessDenied = true;
                else
                    self.showSearchAlert(unreachableFolderMessage());
                return;
            }
            model.resolveFinderWindow(windowNumber, answer.url);
            if (answer.url)
                self.goToDialogFolder(answer.url->adjusted(QUrl::StripTrailingSlash).toLocalFile(), true);
            else
                self.showSearchAlert(unreachableFolderMessage());
        }));
    });
}
