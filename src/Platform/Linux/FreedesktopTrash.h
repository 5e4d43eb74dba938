#pragma once

#include "Platform/Workspace.h"

#include <QDateTime>
#include <QString>

#include <variant>

// Moving files to the Trash the way freedesktop.org desktops lay it out. Items on the file system of
// the home trash ($XDG_DATA_HOME/Trash) go there; items on another file system go to its top
// folder's ".Trash/<uid>" when ".Trash" is a real folder with the sticky bit, else to
// ".Trash-<uid>". The ".trashinfo" file (the percent-encoded original path and the deletion time)
// is created first under a free name, then the item is renamed into files/ under the same name;
// when the rename fails the info file is removed again. Nothing is ever copied or deleted: an
// item without a usable trash on its own file system stays where it is, with an error.
namespace FreedesktopTrash {

struct Options {
    QString homeTrash;  // $XDG_DATA_HOME/Trash
    unsigned uid = 0;
    QDateTime now;  // the deletion date (local time)
};
// The home trash from $XDG_DATA_HOME (default ~/.local/share), this user, the current time.
Options defaultOptions();

// Moves the item at an absolute path (a symbolic link is moved as the link). Returns the item's
// new path, or why it stayed.
std::variant<QString, Workspace::RecycleError> trash(const QString& path, const Options& options);

// The text of a ".trashinfo" file for an item and its "Path=" value (absolute for the home trash,
// relative to the top folder otherwise), percent-encoded.
QByteArray infoText(const QByteArray& pathValue, const QDateTime& deletionDate);

}  // namespace FreedesktopTrash
