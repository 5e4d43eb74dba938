#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Tells whether anything changed in a set of folders since they were added: a file or sub-folder
// made, removed, renamed or written. Changes are told by inotify and read without waiting, so
// asking costs no folder scan; a folder that cannot be watched (one that does not exist yet) is
// compared by its modification stamp, so that making it counts as a change. Not thread-safe: the
// owner serialises its calls.
class FolderChanges {
public:
    FolderChanges();
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    // Follows `folder` and the files it holds (not its sub-folders: add those too).
    void watch(const QString& folder);
    // Whether something changed since the folders were added; once true, true for good.
    bool changed() const;

private:
    int m_fd = -1;
    mutable bool m_changed = false;
    std::vector<std::pair<QString, std::int64_t>> m_stamped;
};
