#pragma once

#include <QIcon>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class FolderChanges;

// Installed applications as freedesktop desktop entries. An application's identifier is its
// desktop-file ID: "<id>.desktop" under $XDG_DATA_HOME/applications, then under each
// $XDG_DATA_DIRS entry's applications folder, where a sub-folder of applications/ stands for a
// "-" in the ID (applications/kde/foo.desktop is "kde-foo").
class DesktopEntries {
public:
    // The data folders to search, most important first (each holds an applications/ folder).
    explicit DesktopEntries(QStringList dataFolders);
    // $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default /usr/local/share,
    // /usr/share).
    static DesktopEntries fromEnvironment();

    const QStringList& dataFolders() const { return m_dataFolders; }

    // The path of the entry with this ID. The first file found decides: an entry that is hidden
    // or cannot be read counts as not installed. An ID that is empty, holds a "/" or starts with
    // "." names no entry.
    std::optional<QString> location(const QString& desktopFileID) const;

    // Every entry file, each ID once with the file that decides it (the first data folder that
    // holds the ID), in the order of the data folders, then by path within one folder.
    struct Listed {
        QString id;  // "foo.desktop"
        QString path;
        int folder = 0;  // index into dataFolders()
    };
    std::vector<Listed> list() const;

    // Follows the applications folders (and their sub-folders) as they are now: its changed()
    // tells that an entry was installed, removed or edited since, or that a missing folder was
    // made. What is read from the entries stays true until then.
    std::unique_ptr<FolderChanges> watchChanges() const;

    // The [Desktop Entry] group of a file; none when it cannot be read, is larger than 1 MiB or has
    // no such group.
    struct Entry {
        QMap<QString, QString> values;  // key (with its [locale] part) → unescaped value
        bool hidden() const;
        // A boolean key ("true" only), and a list key split at unescaped ";" (empty items dropped).
        bool flag(const QString& key) const;
        QStringList list(const QString& key) const;
        QString type() const { return values.value(QStringLiteral("Type")); }
        // Name[<locale>] by the freedesktop matching rules (lang_COUNTRY, then lang), else Name.
        QString name(const QLocale& locale) const;
        QString icon() const { return values.value(QStringLiteral("Icon")); }
    };
    static std::optional<Entry> read(const QString& path);
    // The same with only the values of `keys` (as written, e.g. "Hidden"): the other lines are
    // only looked at, not decoded, which makes a scan of every installed entry much cheaper.
    static std::optional<Entry> read(const QString& path, const QStringList& keys);

    // The display name of the entry at `path` (its file name when it has no name).
    static QString displayName(const QString& path, const QLocale& locale);
    // Its icon: an absolute path or a theme icon name.
    static QIcon icon(const QString& path);
    // The file name of the program that the entry at `path` starts, also behind a launcher of
    // another (`env`, `flatpak run`: DesktopExec::launched, with its X-Flatpak key); empty when it
    // starts none.
    static QString launchedProgram(const QString& path);
    // That program as the entry names it: a path where it gives one, else the bare name.
    static QString launchedCommand(const QString& path);
    // Whether the entry at `path` starts its program behind such a launcher.
    static bool startsThroughALauncher(const QString& path);

private:
    QStringList m_dataFolders;
};
