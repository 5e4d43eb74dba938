// What the panel's rows and menus ask of the controller beyond showing and hiding: acting on a
// result, the result menu, choosing a folder, sending a file dialog to a folder and reading the
// file manager's window. Until those operations are built each leaves the panel as it is.
#include "FileSearch/Panel/FileSearchController.h"

void FileSearchController::perform(const FileAction&, const FileSearchResult&) {}

void FileSearchController::showResultMenu() {}

void FileSearchController::chooseFolder() {}

void FileSearchController::goToDialogFolder(const QString&, bool) {}

void FileSearchController::readFinderWindow(std::uint32_t, bool) {}
