#pragma once

#include "Base/Locked.h"
#include "Platform/FileManager.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The file manager of the simulated Mac over a layout that the script chooses (temporary folders
// for the home folder, the volume folders and the application folders), plus a table of the
// display names that the system shows for some paths (a localised folder name). The files
// themselves are real. Starts with the real home folder and no volume or application folders; the
// private folder and the Trash are the Mac's, in the home folder. No file system of the simulated
// world hides files by a flag.
class SimFileManager final : public FileManager {
public:
    struct Layout {
        QString home;
        QStringList volumeFolders;
        QStringList applicationFolders;
        QStringList privateFolders;
        QStringList trashFolders;
    };

    SimFileManager();

    Layout layout() const { return m_layout.read(); }
    void setLayout(Layout layout) { m_layout.write(std::move(layout)); }
    void setHomeDirectory(const QString& home);
    void setVolumeFolders(const QStringList& folders);
    void setApplicationFolders(const QStringList& folders);
    // The name shown for `path` (an empty name removes the entry).
    void setDisplayName(const QString& path, const QString& name);

    QString homeDirectory() const override;
    QStringList volumeFolders() const override;
    QStringList applicationFolders() const override;
    QStringList privateFolders() const override;
    QStringList trashFolders() const override;
    FolderRules rulesIn(const QString& folder) const override;
    bool isPackage(const QString& path) const override;
    bool mayHideFiles(const QString& folder) const override { return false; }
    bool isHidden(const QString& path) const override { return false; }
    QString displayName(const QString& path) const override;

private:
    template <typename F>
    void change(F&& edit)
    {
        m_layout.withLock([&](Layout& l) { edit(l); });
    }

    Locked<Layout> m_layout;
    Locked<QHash<QString, QString>> m_displayNames;
};
