#pragma once

#include "Base/Locked.h"
#include "Platform/LayoutFileManager.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The file manager of the simulated Mac over a layout that the script chooses (temporary folders
// for the home folder, the volume folders and the application folders), plus a table of the
// display names that the system shows for some paths (a localised folder name). The files
// themselves are real. Starts with the real home folder and no volume or application folders; the
// private folder and the Trash are the Mac's, in the home folder. No file system of the simulated
// world hides files by a flag.
struct SimFileManagerLayout {
    QString home;
    QStringList volumeFolders;
    QStringList applicationFolders;
    QStringList privateFolders;
    QStringList trashFolders;
};

class SimFileManager final : public LayoutFileManager<SimFileManagerLayout> {
public:
    using Layout = SimFileManagerLayout;

    SimFileManager();

    void setHomeDirectory(const QString& home);
    void setVolumeFolders(const QStringList& folders);
    void setApplicationFolders(const QStringList& folders);
    // The name shown for `path` (an empty name removes the entry).
    void setDisplayName(const QString& path, const QString& name);

    bool mayHideFiles(const QString& folder) const override { return false; }
    bool isHidden(const QString& path) const override { return false; }
    QString displayName(const QString& path) const override;

private:
    template <typename F>
    void change(F&& edit)
    {
        m_layout.withLock([&](Layout& l) { edit(l); });
    }

    Locked<QHash<QString, QString>> m_displayNames;
};
