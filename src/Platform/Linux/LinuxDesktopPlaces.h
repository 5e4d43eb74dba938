#pragma once

#include "Platform/DesktopPlaces.h"
#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/FolderChanges.h"
#include "Platform/Linux/MimeAssociations.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A Linux desktop's places and programs: the file manager is the default application for
// "inode/directory" by the mimeapps lists, the system monitor the entry that the workspace opens for
// the Mac's Activity Monitor, both named by their desktop entries. Linux keeps no privacy switches
// for the program, and a display mode set through RandR lasts for the X session.
class LinuxDesktopPlaces final : public DesktopPlaces {
public:
    // The entries and associations of these folders.
    LinuxDesktopPlaces(DesktopEntries entries, std::function<MimeAssociations::Environment()> environment);
    // The user's: the XDG variables.
    static std::unique_ptr<LinuxDesktopPlaces> fromEnvironment();

    Kind kind() const override { return Kind::freedesktop; }
    QString fileManagerName(const QLocale& locale) const override;
    std::optional<QString> systemMonitorName(const QLocale& locale) const override;
    bool hasPrivacySettings() const override { return false; }
    ModeLifetime displayModeLifetime() const override { return ModeLifetime::session; }

private:
    DesktopEntries m_entries;
    MimeAssociations m_associations;
    // The system monitor's entry (looking for it may read every entry), as the workspace finds the
    // one it opens: kept until an entry is installed, removed or changed.
    mutable std::mutex m_mutex;
    mutable std::optional<std::optional<QString>> m_monitor;
    mutable std::unique_ptr<FolderChanges> m_monitorChanges;
};
