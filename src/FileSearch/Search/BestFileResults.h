#pragma once

#include "FileSearch/Query/FileSearchOrder.h"
#include "FileSearch/Query/FileSearchResult.h"

#include <optional>
#include <vector>

// The bounded best-N collector: rows are appended unsorted and sorted only when twice the limit has
// gathered; after the first full trim the worst kept row becomes a cutoff that turns most later
// rows away with one comparison.
struct BestFileResults {
    int limit = 0;
    bool byName = false;
    FileSearchOrder order;
    std::vector<FileSearchResult> rows;
    std::optional<FileSearchResult> cutoff;

    BestFileResults(int limit, bool byName, FileSearchOrder order) : limit(std::max(limit, 0)), byName(byName), order(order) { }

    void add(FileSearchResult row);
    // Sorts, keeps each path's best row, cuts to `limit`.
    void trim();

    // Whether `a` ranks before `b`: higher name rank, higher score (exact comparison), then the
    // localised name when `byName`, then the smaller path.
    static bool byRelevance(const FileSearchResult& a, const FileSearchResult& b, bool byName);

private:
    bool precedes(const FileSearchResult& a, const FileSearchResult& b) const;
};
