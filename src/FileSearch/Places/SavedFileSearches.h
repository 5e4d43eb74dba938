#pragma once

#include "FileSearch/Query/FileSearchOptions.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class UserDefaults;

// A named set of the panel's filters, with the folder the search was limited to.
struct SavedFileSearch {
    QUuid id;
    QString name;  // trimmed
    std::optional<QString> folder;
    FileSearchOptions options;
    bool operator==(const SavedFileSearch&) const = default;
};

// The saved searches, in saving order, stored under "fileSearch.savedFilters". Main thread.
class SavedFileSearches {
public:
    static inline const QString key = QStringLiteral("fileSearch.savedFilters");

    // Without a store the list lives in memory only.
    explicit SavedFileSearches(UserDefaults* defaults);

    // Appends a search under the trimmed name and saves; false (and nothing stored) for a blank
    // name or one that an existing search already has, ignoring case in the user's locale.
    bool add(const QString& name, const std::optional<QString>& folder, const FileSearchOptions& options);
    // Removes every search with this id and saves, also when there was none.
    void remove(const QUuid& id);
    void save() const;

    const std::vector<SavedFileSearch>& items() const { return m_items; }

    // The stored text of an id: 36 upper-case characters.
    static QString idText(const QUuid& id);

private:
    UserDefaults* m_defaults;
    std::vector<SavedFileSearch> m_items;
};
