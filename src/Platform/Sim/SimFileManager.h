#pragma once

#include "Base/Locked.h"
#include "Platform/Linux/LinuxFileManager.h"

#include <QHash>
#include <QString>

// The file manager of the simulated world: this machine's code over a layout that the script
// chooses (temporary folders for the home folder, the volume folders and the application folders),
// plus a table of the display names that the system shows for some paths (a localised folder
// name). The files themselves are real. Starts with the real home folder and no volume or
// application folders; the private folder and the Trash are the Mac's, in the home folder.
class SimFileManager final : public LinuxFileManager {
public:
    SimFileManager();

    void setHomeDirectory(const QString& home);
    void setVolumeFolders(const QStringList& folders);
    void setApplicationFolders(const QStringList& folders);
    void setLocale(const QLocale& locale);
    // The name shown for `path` (an empty name removes the entry).
    void setDisplayName(const QString& path, const QString& name);

    QString displayName(const QString& path) const override;

private:
    template <typename F>
    void change(F&& edit)
    {
        Layout l = layout();
        edit(l);
        setLayout(std::move(l));
    }

    Locked<QHash<QString, QString>> m_displayNames;
};
