#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Which applications open which MIME types, by the freedesktop rules for associating MIME types
// with applications: the mimeapps.list files ([Default Applications], [Added Associations],
// [Removed Associations], a desktop's own "<desktop>-mimeapps.list" before the common one) in the
// user's and the system's configuration folders, then in the data folders' applications/, and the
// MimeType keys of the desktop entries; on KDE, applications no list names as the default are
// ranked as KDE ranks them (those the lists add, then by InitialPreference). A type is matched
// together with its ancestors. Applications are named by the path of their desktop entry; only
// entries that can start count (an application entry, not hidden, whose TryExec program exists
// and whose Exec can be read).
//
// The table is built once and rebuilt only when something in the folders it was built from changed
// (told by inotify, so a lookup costs no folder scan). Thread-safe.
class MimeAssociations {
public:
    struct Environment {
        QString configHome;
        QStringList configDirs;
        QStringList dataFolders;  // $XDG_DATA_HOME first, then $XDG_DATA_DIRS
        QStringList desktops;  // $XDG_CURRENT_DESKTOP, lower-cased
        bool operator==(const Environment&) const = default;
    };
    // From the XDG variables (with their defaults), read each time the table is built.
    static Environment fromEnvironment();

    explicit MimeAssociations(std::function<Environment()> environment = fromEnvironment);
    ~MimeAssociations();

    // By MIME type name (an alias names its type; a name the database lacks, such as
    // "x-scheme-handler/https", is matched on its own).
    std::optional<QString> defaultApplication(const QString& type) const;
    QStringList applications(const QString& type) const;
    // How often the table was built (tests).
    int builds() const;

    // The type, then its ancestors nearest first (generic binary data only for itself).
    static QStringList typeAndAncestors(const QString& type);

private:
    struct Table;
    std::shared_ptr<const Table> table() const;
    QStringList ancestors(const QString& type) const;  // typeAndAncestors(), kept per type

    std::function<Environment()> m_environment;
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<const Table> m_table;
    mutable int m_builds = 0;
    mutable QHash<QString, QStringList> m_ancestors;
};
