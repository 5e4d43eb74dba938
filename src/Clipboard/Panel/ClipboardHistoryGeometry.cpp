#include "Clipboard/Panel/ClipboardHistoryGeometry.h"

#include <algorithm>
#include <numeric>

void ClipboardHistoryGeometry::rebuildOffsets(double viewportHeight, bool opensAbove)
{
    yOrigins.clear();
    if (heights.empty()) {
        totalContentHeight = 0;
        topOffset = padding;
        documentHeight = viewportHeight;
        return;
    }
    totalContentHeight = std::accumulate(heights.begin(), heights.end(), 0.0) + gap * double(heights.size() - 1);
    if (std::max(viewportHeight - 2 * padding, 0.0) > totalContentHeight) {
        documentHeight = viewportHeight;
        topOffset = opensAbove ? viewportHeight - padding - totalContentHeight : padding;
    } else {
        topOffset = padding;
        documentHeight = totalContentHeight + 2 * padding;
    }
    yOrigins.reserve(heights.size());
    double y = topOffset;
    for (double height : heights) {
        yOrigins.push_back(y);
        y += height + gap;
    }
}

std::pair<int, int> ClipboardHistoryGeometry::displayIndexRange(double minY, double maxY) const
{
    const int count = int(std::min(heights.size(), yOrigins.size()));
    if (count == 0) return {0, 0};
    // Lowest index whose bottom lies below minY.
    int low = 0, high = count;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (yOrigins[mid] + heights[mid] > minY)
            high = mid;
        else
            low = mid + 1;
    }
    const int first = low == count ? count - 1 : low;
    // Highest index from `first` on whose top lies above maxY.
    low = first, high = count;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (yOrigins[mid] < maxY)
            low = mid + 1;
        else
            high = mid;
    }
    return {first, std::max(first, low - 1)};
}

std::optional<int> ClipboardHistoryGeometry::displayIndex(double y) const
{
    const int count = int(std::min(heights.size(), yOrigins.size()));
    const auto after = std::upper_bound(yOrigins.begin(), yOrigins.begin() + count, y);
    if (after == yOrigins.begin()) return std::nullopt;
    const int index = int(after - yOrigins.begin()) - 1;
    if (y <= yOrigins[index] + heights[index]) return index;
    return std::nullopt;
}

std::set<QUuid> ClipboardHistoryGeometry::visibleIDs(const QRectF& visible, const std::function<QUuid(int)>& idAt) const
{
    std::set<QUuid> ids;
    if (heights.empty() || heights.size() != yOrigins.size()) return ids;
    std::optional<std::pair<QUuid, double>> best;
    const auto [first, last] = displayIndexRange(visible.top(), visible.bottom());
    for (int d = first; d <= last; ++d) {
        const QRectF row(visible.left(), yOrigins[d], std::max(visible.width(), 1.0), heights[d]);
        const double overlap = std::max(0.0, row.intersected(visible).height());
        const QUuid id = idAt(d);
        if (heights[d] > 0 && overlap >= 0.5 * heights[d]) ids.insert(id);
        if ((!best && overlap > 0) || (best && overlap > best->second)) best = std::pair(id, overlap);
    }
    if (ids.empty() && best) ids.insert(best->first);
    return ids;
}
