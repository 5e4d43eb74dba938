#include "Shared/Config/RawValueTable.h"

namespace RawValueTable {

std::optional<int> indexOf(std::span<const char* const> table, const QString& raw)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (raw == QLatin1String(table[i])) return int(i);
    return std::nullopt;
}

}  // namespace RawValueTable
