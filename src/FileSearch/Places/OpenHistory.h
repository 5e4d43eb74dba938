#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

class UserDefaults;

// Which results the user opened from the search panel, how often and when, turned into ranking
// boosts; and the folders last sent to other applications' open and save dialogs. Every change
// is written at once. Main thread.
//
// Paths are compared under canonical equivalence: the composed and decomposed spellings of one
// path share one entry, kept under the spelling first recorded.
class OpenHistory {
public:
    struct Entry {
        std::int64_t count = 0;
        QDateTime last;
        bool operator==(const Entry&) const = default;
    };

    static inline const QString key = QStringLiteral("fileSearch.openHistory");
    static inline const QString dialogFoldersKey = QStringLiteral("fileSearch.recentDialogFolders");
    static constexpr int maxEntries = 300;
    static constexpr int maxDialogFolders = 10;
    static constexpr double boostPerOpen = 3;
    static constexpr std::int64_t countedOpens = 6;
    static constexpr double recencyBonus = 6;
    static constexpr double recencySeconds = 604800;

    // Without a store the history lives in memory only.
    explicit OpenHistory(UserDefaults* defaults);

    // Counts one open of `path` at `at` and saves; beyond maxEntries the entry opened longest
    // ago goes.
    void record(const QString& path, const QDateTime& at);
    // Moves `folder` to the front of the recent dialog folders (at most maxDialogFolders) and stores them.
    void recordDialogFolder(const QString& folder);
    // One boost per entry, by the path as recorded.
    QHash<QString, double> boosts(const QDateTime& now) const;
    // Forgets everything and removes both stored values.
    void clear();
    void save();

    const QStringList& recentDialogFolders() const { return m_recentDialogFolders; }
    // The entries by the path as recorded.
    std::map<QString, Entry> entries() const;

    // Seconds since 2001-01-01 00:00 UTC, the stored form of a date.
    static double referenceSeconds(const QDateTime& date);
    static QDateTime fromReferenceSeconds(double seconds);

private:
    struct Stored {
        QString path;  // as recorded
        Entry entry;
    };

    void load();

    UserDefaults* m_defaults;
    // By the composed form of the path.
    std::map<QString, Stored> m_entries;
    QStringList m_recentDialogFolders;
};
