#include "ClipboardStore/ClipboardResults.h"

#include <algorithm>

ClipboardResults::ClipboardResults(std::vector<ClipboardItem> items)
{
    auto history = std::make_shared<const std::vector<ClipboardItem>>(std::move(items));
    auto rows = std::make_shared<Rows>();
    rows->reserve(history->size());
    for (const ClipboardItem& item : *history) rows->push_back(&item);
    m_history = std::move(history);
    m_rows = std::move(rows);
}

bool operator==(const ClipboardResults& a, const ClipboardResults& b)
{
    if (a.isSameList(b)) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.address(i) != b.address(i) && !(a[i] == b[i])) return false;
    return true;
}

bool operator==(const ClipboardResults& a, const std::vector<ClipboardItem>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
