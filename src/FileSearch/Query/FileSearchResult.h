#pragma once

#include "FileSearch/Query/FileSearchMetadata.h"

#include <QString>

#include <optional>

// One row of a result page: a file or folder found by a name or content search.
struct FileSearchResult {
    // How exactly the query names the entry, in increasing rank.
    enum class NameRank { partial = 0, exact = 1, exactInFinder = 2 };
    static int rawValue(NameRank rank) { return int(rank); }
    // Absent outside 0–2.
    static std::optional<NameRank> nameRankFromRawValue(int raw);

    QString path;  // the full path; a row's identity
    QString name;  // the name to show
    bool isDirectory = false;
    double score = 0;  // higher is better
    std::optional<QString> snippet;  // an excerpt of the file's text
    NameRank nameRank = NameRank::partial;
    bool canSearchInside = false;  // a folder whose contents the index reads
    std::optional<FileSearchMetadata> metadata;  // when the search read it
    bool isHomophone = false;  // found by the homophone pass

    bool operator==(const FileSearchResult&) const = default;
};
