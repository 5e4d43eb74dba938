#include "Clipboard/Panel/ClipboardHistoryRecords.h"

#include <QHash>

#include <cmath>

long long RowHeightKey::tenths(double width)
{
    return std::llround(width * 10);  // llround rounds halves away from zero
}

RowHeightKey RowHeightKey::make(const RowDescriptor& descriptor, double rowWidth, DynamicTypeSize size)
{
    const ClipboardItem& item = descriptor.item;
    return {item.id,
            item.fingerprint,
            item.note,
            item.noteColor,
            item.masked.value_or(false),
            descriptor.groupTitle,
            descriptor.logicalIndex == 0,
            descriptor.matchedImageLine,
            tenths(rowWidth),
            size};
}

namespace {
template <typename T>
std::size_t hashOptional(const std::optional<T>& value, std::size_t seed)
{
    return value ? qHash(*value, seed) ^ 0x9e3779b9U : seed;
}
}  // namespace

// The fingerprint is left out: keys of one item seldom differ by it alone, and hashing it would
// spell its 64 digits for every row looked up.
std::size_t qHash(const RowHeightKey& key, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.id);
    seed = hashOptional(key.note, seed);
    seed = combine(seed, key.noteColor ? int(key.noteColor->value()) + 1 : 0);
    seed = combine(seed, key.isMasked);
    seed = hashOptional(key.groupTitle, seed);
    seed = combine(seed, key.isFirstRow);
    seed = hashOptional(key.matchedImageLine, seed);
    seed = combine(seed, key.widthTenths);
    seed = combine(seed, int(key.dynamicTypeSize));
    return seed;
}
