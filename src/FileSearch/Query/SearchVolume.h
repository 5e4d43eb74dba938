#pragma once

#include <QString>

#include <optional>
#include <vector>

// One mounted file system as the file search sees it: where it is mounted, whether it lies on this
// computer, and for an SMB share its server and share name (lower case).
struct SearchVolume {
    QString path;
    bool isLocal = true;
    std::optional<QString> server;
    std::optional<QString> share;

    bool operator==(const SearchVolume&) const = default;

    SearchVolume() = default;
    // A volume from its mount point, whether it is local, and for an SMB mount its source
    // ("//[user@]server/share[/…]"): server and share from it as an "smb:" address, percent-decoded
    // and lower-cased; neither when it does not parse.
    SearchVolume(QString path, bool isLocal, const std::optional<QString>& smbSource);

    // The mounted file systems in mount-table order: kernel SMB mounts and the desktop's user-space
    // shares with their server and share. None when the mount table cannot be read.
    static std::optional<std::vector<SearchVolume>> readMounted();
    // The same, an unreadable table logged (once per run) and given as an empty list.
    static std::vector<SearchVolume> mounted();
};
