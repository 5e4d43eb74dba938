#pragma once

#include <QRectF>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The row table of the history list: heights and tops of every row in display order (top of the
// document first), the padding of 8 above and below and the 1 pt gap between rows. All lookups
// are binary searches, so a list of any length costs no views.
struct ClipboardHistoryGeometry {
    static constexpr double padding = 8;
    static constexpr double gap = 1;

    std::vector<double> heights;
    std::vector<double> yOrigins;
    double topOffset = padding;
    double totalContentHeight = 0;
    double documentHeight = 0;

    // From `heights`: a short list sits at the top (or, opening above, 8 above the bottom) of a
    // document as tall as the viewport; a taller one gets the padding on both ends.
    void rebuildOffsets(double viewportHeight, bool opensAbove);

    // (first, last): the rows that reach into minY … maxY; (0, 0) without rows.
    std::pair<int, int> displayIndexRange(double minY, double maxY) const;
    // The row spanning y, or none in a gap, the padding or beyond the rows.
    std::optional<int> displayIndex(double y) const;

    // The rows that count as on screen: at least half visible, else the one with the largest
    // visible part. `idAt` gives a display index's item id.
    std::set<QUuid> visibleIDs(const QRectF& visible, const std::function<QUuid(int)>& idAt) const;
};
