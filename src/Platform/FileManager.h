#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What the file manager knows about the places and files of this system, as the file search asks:
// the user's home folder, the folders under which external volumes are mounted, the application
// folders, and per file whether it is a package, carries a hidden flag, and the name the desktop
// shows for it. Every answer comes from here, so that no other code writes these paths itself.
// Any thread.
class FileManager {
public:
    // The installed host's, as Host::current().fileManager() is, for code that uses this facility only.
    static FileManager& current();

    virtual ~FileManager();

    // The current user's home folder (no trailing "/"), taken once.
    virtual QString homeDirectory() const = 0;
    // The folders under which this system mounts external volumes, most specific first. A path
    // strictly below one of them (and not itself one of them) lies on a volume.
    virtual QStringList volumeFolders() const = 0;
    // The folders that hold the installed applications' entries and exist.
    virtual QStringList applicationFolders() const = 0;
    // The folders where the system, the program itself and other programs keep their own
    // settings, data and caches. A search lists each by name where it lies but never reads it,
    // unless the user indexes it as a location of its own.
    virtual QStringList privateFolders() const = 0;
    // The user's Trash folders: never listed, wherever they lie (the Trash folders at the top of
    // other volumes are known by their names).
    virtual QStringList trashFolders() const = 0;
    // The names, as UTF-8, of the private folders and of the Trash folders that lie directly in
    // `folder`: what a reader of that folder keeps by name only, and what it leaves out. Nearly
    // always none; asked once per folder read, so that it is cheap. By default from the lists.
    struct FolderRules {
        std::vector<QByteArray> privateNames;
        std::vector<QByteArray> trashNames;
    };
    virtual FolderRules rulesIn(const QString& folder) const;
    // Whether `folder`, which exists (a reader holds it open), is one of applicationFolders() or
    // lies inside one. Asked once per folder read, so that it is cheap. By default from the list.
    virtual bool isInApplicationFolder(const QString& folder) const;

protected:
    // Whether `path` is one of `folders` or lies inside one.
    static bool liesInAny(const QString& path, const QStringList& folders);
    // Appends the last component of each path that lies directly in `folder`.
    static void addNamesIn(std::vector<QByteArray>& names, const QString& folder, const QStringList& paths);
    // Whether `path` is a folder named *.app that holds a folder "Contents" (neither followed
    // through a symbolic link).
    static bool isApplicationBundle(const QString& path);

public:
    // Whether the folder at `path` is shown as one file: an application bundle (its name ends in
    // ".app" and it holds "Contents").
    virtual bool isPackage(const QString& path) const = 0;
    // Whether files in `folder` can carry a hidden flag of their file system at all, so that
    // asking isHidden for each of them is worth its cost.
    virtual bool mayHideFiles(const QString& folder) const = 0;
    // The same for a folder that the caller holds open (`folderDescriptor` is that very folder),
    // which spares looking the path up again; by default the answer for the path.
    virtual bool mayHideFilesInOpenFolder(const QString& folder, int folderDescriptor) const;
    // Whether the file or folder at `path` carries its file system's hidden flag (a symbolic link
    // is not followed). Names beginning with "." are not hidden by this test.
    virtual bool isHidden(const QString& path) const = 0;
    // The name the desktop shows for the item at `path`: its last component, or for a desktop
    // entry inside an application folder the application's name in the interface language.
    virtual QString displayName(const QString& path) const = 0;
};
