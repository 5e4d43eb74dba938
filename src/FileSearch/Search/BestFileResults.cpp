#include "FileSearch/Search/BestFileResults.h"

#include "Shared/Text.h"

#include <QSet>

#include <algorithm>

bool BestFileResults::byRelevance(const FileSearchResult& a, const FileSearchResult& b, bool byName)
{
    if (a.nameRank != b.nameRank) return int(a.nameRank) > int(b.nameRank);
    if (a.score != b.score) return a.score > b.score;
    if (byName) {
        const int c = Text::localizedStandardCompare(a.name, b.name);
        if (c != 0) return c < 0;
    }
    return a.path < b.path;
}

bool BestFileResults::precedes(const FileSearchResult& a, const FileSearchResult& b) const
{
    return order == FileSearchOrder::relevance ? byRelevance(a, b, byName) : order.precedes(a, b);
}

void BestFileResults::add(FileSearchResult row)
{
    if (limit <= 0) return;
    if (cutoff && !precedes(row, *cutoff)) return;
    rows.push_back(std::move(row));
    if (qsizetype(rows.size()) - limit >= limit) trim();
}

void BestFileResults::trim()
{
    std::sort(rows.begin(), rows.end(), [this](const FileSearchResult& a, const FileSearchResult& b) { return precedes(a, b); });
    std::vector<FileSearchResult> kept;
    kept.reserve(std::min<size_t>(rows.size(), size_t(limit)));
    QSet<QString> seen;
    for (FileSearchResult& r : rows) {
        if (qsizetype(kept.size()) >= limit) break;
        if (seen.contains(r.path)) continue;
        seen.insert(r.path);
        kept.push_back(std::move(r));
    }
    rows = std::move(kept);
    if (limit > 0 && qsizetype(rows.size()) == limit) cutoff = rows.back();
}
