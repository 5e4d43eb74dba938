#pragma once

#include "FileSearch/Index/FileMatcher.h"
#include "FileSearch/Query/FileSearchOptions.h"
#include "FileSearch/Query/FileSearchResult.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class FileSearchFolder;

// One name search as the panel asks for it, and the page it is answered with. The panel's model
// fills it in once; the index, its search queue and the search run (FileNameSearch, which adds
// what the index knows) each take it whole.
struct FileNameRequest {
    enum class DirectoryStatus { listing, unavailable, partial, outsideFolder, offline, indexing };

    struct Page {
        std::vector<FileSearchResult> results;
        std::optional<DirectoryStatus> directory;
        bool operator==(const Page&) const = default;
    };

    // The parsed query.
    FileMatcher::Query query;
    // How many rows the page may hold.
    int limit = 60;
    // Extra points per full path (the open history's).
    QHash<QString, double> boosts;
    // The folder whose exact matches rank first (the file manager's front window).
    std::optional<QString> preferredFolder;
    // The title of the file manager's front window, when its folder is not known: the index looks
    // for the folders of that name and prefers the one it finds, if only one.
    std::optional<QString> finderTitle;
    // The folder scope, or null for every indexed location.
    std::shared_ptr<const FileSearchFolder> within;
    // The panel's kinds, dates, sizes, order and depth.
    FileSearchOptions options;
};
