#pragma once

#include "FileSearch/Query/FileSearchResult.h"

#include <QString>

#include <optional>
#include <vector>

// The file-name index.
class FileIndex {
public:
    // The row for a path typed as a query when something exists there: a row of `results` with
    // that path (on a volume whose names ignore case, the same path in another case) is taken out
    // of the list and returned with score 1000; otherwise a new row. None when nothing exists.
    static std::optional<FileSearchResult> existingFile(const QString& path, std::vector<FileSearchResult>& results);

    // Whether names at `path` are told apart by case: false on the file systems that ignore case
    // and in a folder with the case-folding attribute; true for anything else or no answer.
    static bool supportsCaseSensitiveNames(const QString& path);
};
