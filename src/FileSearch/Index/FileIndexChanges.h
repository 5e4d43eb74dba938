#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

// The change record of one batch of file-system events: folders whose listing must be examined
// again (the whole subtree when true), and single files reported by item-level events.
struct FileIndexChanges {
    enum class FileChange {
        contents,  // the file's data changed, its name did not
        checkName,  // created, removed, renamed or otherwise changed: look its name up again
    };

    QHash<QString, bool> directories;
    QHash<QString, FileChange> files;

    bool operator==(const FileIndexChanges&) const = default;

    // Folds one event (its path and the stream's event flags) into the record.
    void record(const QString& path, std::uint32_t flags);
};
