// What the panel's rows and menus ask of the controller beyond showing and hiding: acting on a
// result, the result menu, choosing a folder, sending a file dialog to a folder and reading the
// file manager's window. Until those operations are built each leaves the panel as it is.
#include "FileSearch/Panel/FileSearchController.h"

#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Index/FileSearchFolder.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "Platform/FolderChooser.h"
#include "Platform/Host.h"
#include "Shared/Localization.h"

#include <QDir>

void FileSearchController::perform(const FileAction&, const FileSearchResult&) {}

void FileSearchController::showResultMenu() {}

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
    const std::shared_ptr<FolderChooser> chooser =
        Host::current().service<FolderChooser>([] { return std::make_shared<DialogFolderChooser>(); });
    m_showingModal = true;
    const std::optional<QString> chosen = chooser->chooseFolder(options);
    m_showingModal = false;
    if (!panelVisible()) return;
    if (chosen) m.setFilterFolder(QDir::cleanPath(*chosen));
    refront();
}

void FileSearchController::goToDialogFolder(const QString&, bool) {}

void FileSearchController::readFinderWindow(std::uint32_t, bool) {}
