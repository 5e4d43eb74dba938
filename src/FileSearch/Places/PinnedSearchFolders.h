#pragma once

#include "FileSearch/Places/PinnedSearchFolder.h"

#include <QString>

#include <vector>

class UserDefaults;

// The pinned folders, in pinning order, stored under "fileSearch.pinnedFolders". The owner (the
// panel model) appends to `folders` and saves. Main thread.
class PinnedSearchFolders {
public:
    static inline const QString key = QStringLiteral("fileSearch.pinnedFolders");

    // Without a store the list lives in memory only.
    explicit PinnedSearchFolders(UserDefaults* defaults);

    // Whether some entry has this path, compared as text under canonical equivalence.
    bool contains(const QString& path) const;
    // Removes the first entry with this path and saves; with none, nothing is written.
    void unpin(const QString& path);
    void save() const;

    UserDefaults* defaults = nullptr;
    std::vector<PinnedSearchFolder> folders;
};
