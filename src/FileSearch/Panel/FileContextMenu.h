#pragma once

#include "FileSearch/Panel/FileAction.h"
#include "FileSearch/Query/FileSearchResult.h"

#include <QUrl>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QObject;

// The menu of one file or folder result, built each time it opens: open (or, over a file dialog,
// go to its folder), search inside a folder, the caller's pin item, open with, Quick Look, show in
// the file manager, copy, copy path and move to the Trash.
namespace FileContextMenu {

// `pinItem` (may be null) is shown only for a folder that can be searched inside; the menu takes it.
std::unique_ptr<QMenu> make(const FileSearchResult& result, bool inFileDialog, QAction* pinItem,
                            std::function<void()> searchInside, std::function<void()> preview,
                            std::function<void(const FileAction&)> perform);

// The "open with" item and its submenu of the applications that open the file: the default first,
// the others by name in the locale's order (numbers by value), each name once. None for an
// application bundle or a file nothing opens.
QAction* openWithItem(const QUrl& url, const std::function<void(const FileAction&)>& perform, QObject* parent);

}  // namespace FileContextMenu
