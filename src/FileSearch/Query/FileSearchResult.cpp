#include "FileSearch/Query/FileSearchResult.h"

std::optional<FileSearchResult::NameRank> FileSearchResult::nameRankFromRawValue(int raw)
{
    if (raw < 0 || raw > 2) return std::nullopt;
    return NameRank(raw);
}
