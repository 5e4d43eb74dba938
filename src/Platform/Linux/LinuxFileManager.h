#pragma once

#include "Platform/LayoutFileManager.h"

#include <QLocale>
#include <QString>
#include <QStringList>

// The file manager of this machine over a layout of places: the real one from the user record and
// the XDG variables, or any other (the simulated world hands temporary folders). Package, hidden
// and display-name answers always come from the real files.
struct LinuxFileManagerLayout {
    QString home;
    QStringList volumeFolders;
    QStringList applicationFolders;  // those that exist
    QLocale locale;  // the language of desktop entries' names
    QStringList privateFolders;
    QStringList trashFolders;
    // The application folders that did not exist yet: each counts once it is made (a program
    // installed into it while the program runs is found there).
    QStringList laterApplicationFolders = {};
};

class LinuxFileManager : public LayoutFileManager<LinuxFileManagerLayout> {
public:
    using Layout = LinuxFileManagerLayout;

    explicit LinuxFileManager(Layout layout);

    // This user's: the home folder from the user record (else $HOME); the volume folders
    // "/run/media/<user>" and "/media/<user>"; the "applications" folders of
    // $XDG_DATA_HOME and $XDG_DATA_DIRS (those that exist, the others for later); the default locale; as private folders the
    // per-user data and cache folders ($XDG_DATA_HOME, $XDG_CACHE_HOME) and the program's own data,
    // cache and configuration folders in them and in $XDG_CONFIG_HOME; as the Trash, the one in
    // $XDG_DATA_HOME.
    static Layout environmentLayout();

    QStringList applicationFolders() const override;
    // An existing folder inside an application folder that did not exist yet shows that it exists
    // now: no look at the disk.
    bool isInApplicationFolder(const QString& folder) const override;
    bool mayHideFiles(const QString& folder) const override;
    bool mayHideFilesInOpenFolder(const QString& folder, int folderDescriptor) const override;
    bool isHidden(const QString& path) const override;
    QString displayName(const QString& path) const override;

private:
    // Moves the later application folders that exist now among the others.
    void takeInMadeApplicationFolders() const;
};
