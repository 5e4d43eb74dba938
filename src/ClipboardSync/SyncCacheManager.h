#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// The cache of files received from peers. Only the folder is known so far; none means the default
// folder ("ReceivedFiles" in the program's caches).
class SyncCacheManager {
public:
    explicit SyncCacheManager(std::optional<QString> directory = std::nullopt) : m_directory(std::move(directory)) {}
    const std::optional<QString>& directory() const { return m_directory; }

    // Copies files into a folder (none: the user's Downloads folder, or the home folder when there
    // is none), created with its parents. Each copy takes its own name or, when that is taken,
    // "name (2).ext", "name (3).ext", …; a name is claimed atomically, so nothing there is ever
    // replaced. Stops at the first file that cannot be copied with the system's description of the
    // failure (earlier copies stay); else the copies' URLs.
    static std::variant<QList<QUrl>, QString> copyToDownloads(const QList<QUrl>& files,
                                                              const std::optional<QString>& destinationFolder);

private:
    std::optional<QString> m_directory;
};
