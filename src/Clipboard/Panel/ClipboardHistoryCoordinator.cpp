#include "Clipboard/Panel/ClipboardCellContainer.h"
#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardHistoryViews.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"
#include "ClipboardStore/ClipboardStore.h"

#include <algorithm>
#include <cmath>

// Layout, descriptors and the live cells of the history list.

ClipboardHistoryList::Coordinator::Coordinator(ClipboardPanelModel& model, const ClipboardRowActions& actions)
    : m_model(model), m_actions(actions)
{
}

ClipboardHistoryList::Coordinator::~Coordinator() { *m_alive = false; }

const RowDescriptor& ClipboardHistoryList::Coordinator::descriptor(int display) const
{
    const int count = int(m_descriptors.size());
    return m_descriptors[std::size_t(m_opensAbove ? count - 1 - display : display)];
}

double ClipboardHistoryList::Coordinator::rowWidth() const
{
    return m_scrollView ? std::max(1.0, m_scrollView->clipBounds().width() - 2 * inset) : 1.0;
}

bool ClipboardHistoryList::Coordinator::hasUsableViewport() const
{
    if (!m_scrollView || !m_documentView) return false;
    const QRectF clip = m_scrollView->clipBounds();
    return clip.width() > 1 && clip.height() > 1;
}

RowHeightKey ClipboardHistoryList::Coordinator::heightKey(const RowDescriptor& descriptor, double width) const
{
    return RowHeightKey::make(descriptor, width, m_environment ? m_environment->dynamicTypeSize : DynamicTypeSize::large);
}

CellPayload ClipboardHistoryList::Coordinator::makePayload(const RowDescriptor& descriptor, double width) const
{
    CellPayload payload;
    const QUuid& id = descriptor.item.id;
    payload.item = descriptor.item;
    payload.previewText = descriptor.previewText;
    payload.matchedImageLine = descriptor.matchedImageLine;
    payload.groupTitle = descriptor.groupTitle;
    payload.isFirstRow = descriptor.logicalIndex == 0;
    payload.opensAbove = m_opensAbove;
    payload.isSelected = descriptor.logicalIndex == m_selection;
    payload.isHovered = m_hoveredID && *m_hoveredID == id;
    payload.badgeIsQuickPaste = m_showsQuickPasteNumbers && !m_isDisabled;
    const auto inBatch = std::find(m_batchIDs.begin(), m_batchIDs.end(), id);
    payload.isBatchSelected = inBatch != m_batchIDs.end();
    if (payload.badgeIsQuickPaste) {
        if (auto number = m_quickPasteMap.find(id); number != m_quickPasteMap.end()) payload.badgeNumber = number->second;
    } else if (payload.isBatchSelected) {
        payload.badgeNumber = int(inBatch - m_batchIDs.begin()) + 1;
    }
    payload.clickToPaste = m_clickToPaste;
    payload.keepPlaceOnPaste = m_keepPlaceOnPaste;
    payload.pastePlainByDefault = m_pastePlainByDefault;
    payload.inGroupView = m_activeGroupID.has_value();
    payload.rowWidth = width;
    if (m_environment)
        payload.environment = *m_environment;
    else
        payload.environment.isEnabled = !m_isDisabled;
    payload.timeEpoch = m_showToken;
    return payload;
}

void ClipboardHistoryList::Coordinator::update(const CellEnvironment& environment, bool isDisabled)
{
    m_isInViewUpdate = true;
    const std::optional<CellEnvironment> oldEnvironment = m_environment;
    const bool oldOpensAbove = m_opensAbove;
    const int oldShowToken = m_showToken;
    const ClipboardFilter oldFilter = m_filter;
    const auto oldGroup = m_activeGroupID;
    const auto oldSourceApp = m_sourceApp;
    const QString oldQuery = m_query;
    const auto oldSelectedID = m_selectedItemID;
    const auto oldSelectedPinned = m_selectedItemPinned;
    const auto oldBatch = m_batchIDs;
    const bool oldQuick = m_showsQuickPasteNumbers, oldClick = m_clickToPaste, oldKeep = m_keepPlaceOnPaste,
               oldPlain = m_pastePlainByDefault, oldDisabled = m_isDisabled;

    m_environment = environment;
    m_isDisabled = isDisabled;
    m_opensAbove = m_model.opensAbove();
    m_filter = m_model.filter();
    m_activeGroupID = m_model.activeGroupID();
    m_sourceApp = m_model.sourceApp();
    m_query = m_model.query();
    m_showToken = m_model.showToken();
    m_selection = m_model.selection();
    const std::optional<ClipboardItem> selected = m_model.selectedItem();
    m_selectedItemID = selected ? std::optional(selected->id) : std::nullopt;
    m_selectedItemPinned = selected ? std::optional(selected->pinned) : std::nullopt;
    m_batchIDs = m_model.batchIDs();
    m_showsQuickPasteNumbers = m_model.showsQuickPasteNumbers();
    m_clickToPaste = m_model.clickToPaste();
    m_keepPlaceOnPaste = m_model.keepPlaceOnPaste();
    m_pastePlainByDefault = m_model.pastePlainByDefault();
    m_hoveredID = m_model.rowState.hoveredID.value();

    // The coordinator holds the results it shows: its rows stay valid until it takes new ones.
    const ClipboardResults results = m_model.results();
    const bool contextChanged = m_showToken != oldShowToken || m_opensAbove != oldOpensAbove || !(m_filter == oldFilter)
                                || m_activeGroupID != oldGroup || m_sourceApp != oldSourceApp || m_query != oldQuery;
    // A new query that finds the very rows shown (every one holds what was typed) leaves the rows
    // and their heights as they are, unless a picture's matched line, the one part of a row that
    // follows the query, changes.
    const bool onlyQueryChanged = m_query != oldQuery && m_showToken == oldShowToken && m_opensAbove == oldOpensAbove
                                  && m_filter == oldFilter && m_activeGroupID == oldGroup && m_sourceApp == oldSourceApp;
    bool resultsChanged = results.size() != m_descriptors.size() || !(m_filter == oldFilter) || m_activeGroupID != oldGroup
                          || (m_query != oldQuery && !onlyQueryChanged);
    // The very list shown, or a list of the same records of the same history, is known unchanged
    // without reading the records.
    if (!resultsChanged && !results.isSameList(m_results))
        for (std::size_t i = 0; !resultsChanged && i < results.size(); ++i)
            resultsChanged = !(i < m_results.size() && results.address(i) == m_results.address(i))
                             && !(results[i] == m_descriptors[i].item);
    const ClipboardResults shown = std::exchange(m_results, results);
    for (std::size_t i = 0; onlyQueryChanged && !resultsChanged && i < m_descriptors.size(); ++i) {
        const RowDescriptor& row = m_descriptors[i];
        resultsChanged = row.item.kind == ClipboardItem::Kind::image
                         && row.matchedImageLine != ClipboardHistoryDescriptors::matchedImageLine(row.item.imageText, m_query);
    }
    const bool sameRowsForNewQuery = onlyQueryChanged && !resultsChanged;
    const bool environmentChanged = !oldEnvironment || !(*oldEnvironment == environment);
    const bool selectionChanged = m_selectedItemID != oldSelectedID
                                  || (m_selectedItemID && m_selectedItemPinned != oldSelectedPinned);
    const bool rowFlagsChanged = m_batchIDs != oldBatch || m_showsQuickPasteNumbers != oldQuick || m_clickToPaste != oldClick
                                 || m_keepPlaceOnPaste != oldKeep || m_pastePlainByDefault != oldPlain
                                 || m_isDisabled != oldDisabled;

    if (environmentChanged && (!oldEnvironment || oldEnvironment->dynamicTypeSize != environment.dynamicTypeSize)) {
        m_heights.clear();
    }
    if (environmentChanged && oldEnvironment && oldEnvironment->dynamicTypeSize != environment.dynamicTypeSize) m_shelf.reset();
    if (resultsChanged) rebuildDescriptors(results, shown, oldQuery, oldFilter, oldGroup, oldOpensAbove);
    if (m_showsQuickPasteNumbers && !m_isDisabled)
        recomputeQuickPasteMap();
    else
        m_quickPasteMap.clear();

    if (contextChanged) {
        m_userHasScrolled = false;
        m_needsEdgeSnap = m_selection == 0;
        m_pendingSelectionScroll = m_selection > 0;
        if (m_opensAbove != oldOpensAbove) recycleAllCells();
    } else if (selectionChanged) {
        m_pendingSelectionScroll = true;
    }

    if (hasUsableViewport()) {
        const QRectF clip = m_scrollView->clipBounds();
        const bool preserveBottom = m_opensAbove && clip.y() >= std::max(m_geometry.documentHeight - clip.height(), 0.0) - 2;
        const double widthDelta = std::abs(clip.width() - m_lastLayoutWidth);
        const double heightDelta = std::abs(clip.height() - m_lastLayoutHeight);
        const bool sizeChanged = widthDelta > 0.5 || heightDelta > 0.5;
        if (resultsChanged || (contextChanged && !sameRowsForNewQuery) || sizeChanged || environmentChanged
            || m_geometry.heights.size() != m_descriptors.size())
            recomputeGeometry(clip.size(), preserveBottom && !contextChanged);

        if (m_needsEdgeSnap && m_selection == 0) {
            m_pendingSelectionScroll = false;
            snapToNearestEdgeAndMeasure();
        } else if (m_pendingSelectionScroll) {
            m_pendingSelectionScroll = false;
            showSelectionAfterMove();
        } else if (resultsChanged || contextChanged || environmentChanged || rowFlagsChanged || sizeChanged) {
            syncVisibleCells(true, 0);
        }
    }
    m_isInViewUpdate = false;
}

void ClipboardHistoryList::Coordinator::showSelectionAfterMove()
{
    if (m_selection == 0) return snapToNearestEdgeAndMeasure();
    scrollSelectionIntoView();
    syncVisibleCells(true, 0);
    // Again with the heights the first sync measured.
    if (scrollSelectionIntoView()) syncVisibleCells(false, 0);
}

void ClipboardHistoryList::Coordinator::handleViewportLayout()
{
    if (m_isUpdatingLayout || !hasUsableViewport()) return;
    const QRectF clip = m_scrollView->clipBounds();
    const double widthDelta = std::abs(clip.width() - m_lastLayoutWidth);
    const double heightDelta = std::abs(clip.height() - m_lastLayoutHeight);
    if (widthDelta <= 0.5 && heightDelta <= 0.5 && !m_needsEdgeSnap && !m_pendingSelectionScroll
        && m_geometry.heights.size() == m_descriptors.size())
        return;
    const bool preserveBottom = m_opensAbove
                                && (m_needsEdgeSnap || !m_userHasScrolled
                                    || clip.y() >= std::max(m_geometry.documentHeight - clip.height(), 0.0) - 2);
    recomputeGeometry(clip.size(), preserveBottom);
    if ((!m_needsEdgeSnap && m_userHasScrolled) || m_selection != 0) {
        if (m_pendingSelectionScroll) {
            m_pendingSelectionScroll = false;
            showSelectionAfterMove();
        } else {
            syncVisibleCells(widthDelta > 0.5, 0);
        }
    } else {
        m_pendingSelectionScroll = false;
        snapToNearestEdgeAndMeasure();
    }
}

void ClipboardHistoryList::Coordinator::rebuildDescriptors(const ClipboardResults& results, const ClipboardResults& shown,
                                                           const QString& shownQuery, ClipboardFilter shownFilter,
                                                           const std::optional<QUuid>& shownGroup, bool shownAbove)
{
    m_restored.reset();
    if (!restoreShelf(results, shown)) {
        if (m_shelf && !m_shelf->results.sharesHistory(results)) m_shelf.reset();  // it cannot come back
        // A long list that gives way to a shorter one is kept for its return.
        const bool shelves = m_descriptors.size() >= shelvedRows && results.size() < m_descriptors.size()
                             && shown.size() == m_descriptors.size() && m_geometry.heights.size() == m_descriptors.size()
                             && m_geometryWidthTenths >= 0 && (!m_shelf || m_shelf->descriptors.size() < m_descriptors.size());
        std::vector<bool> taken;
        std::vector<RowDescriptor> built = m_descriptorBuilder.buildTaking(results, {m_activeGroupID, m_filter, m_query}, shown,
                                                                           m_descriptors, shelves ? &taken : nullptr);
        if (shelves)
            m_shelf = Shelf{shown,
                            std::move(m_descriptors),
                            std::move(taken),
                            m_geometry.heights,
                            shownQuery,
                            shownFilter,
                            shownGroup,
                            shownAbove,
                            m_geometryWidthTenths,
                            m_geometrySize,
                            {}};
        m_descriptors = std::move(built);
    }
    const std::size_t limit = std::max<std::size_t>(2 * m_model.store.items().size() + 64, 400);
    if (std::size_t(m_heights.size()) > limit) {
        QSet<QUuid> keep;
        for (const ClipboardItem& item : m_model.store.items()) keep.insert(item.id);
        for (const RowDescriptor& descriptor : m_descriptors) keep.insert(descriptor.item.id);
        const auto stale = [&](const auto& entry) { return !keep.contains(entry.key().id); };
        m_heights.removeIf(stale);
    }
}

bool ClipboardHistoryList::Coordinator::restoreShelf(const ClipboardResults& results, const ClipboardResults& shown)
{
    if (!m_shelf || !m_shelf->results.isSameList(results) || results.empty()) return false;
    if (!(m_shelf->filter == m_filter) || m_shelf->activeGroupID != m_activeGroupID || m_shelf->opensAbove != m_opensAbove) {
        m_shelf.reset();
        return false;
    }
    Shelf shelf = std::move(*m_shelf);
    m_shelf.reset();
    // The rows as they were shelved, for the query they were shelved with.
    m_descriptorBuilder.giveBack(shelf.descriptors, shelf.taken, shelf.results, {m_activeGroupID, m_filter, shelf.query}, shown,
                                 m_descriptors);
    // One pass over the rows: a picture's matched line follows the query, and a row measured
    // meanwhile takes its measured height.
    QSet<QUuid> measuredIDs;
    for (const auto& [key, height] : shelf.measured) measuredIDs.insert(key.id);
    const bool sameQuery = shelf.query == m_query;
    const std::size_t count = shelf.descriptors.size();
    const double width = double(shelf.widthTenths) / 10;
    for (std::size_t i = 0; i < count; ++i) {
        const RowDescriptor& row = shelf.descriptors[i];
        if (!sameQuery && row.item.kind == ClipboardItem::Kind::image
            && row.matchedImageLine != ClipboardHistoryDescriptors::matchedImageLine(row.item.imageText, m_query)) {
            // The rows are whole again, but a picture's line and so its height follow the query.
            std::vector<RowDescriptor> rows = std::move(shelf.descriptors);
            m_descriptors = m_descriptorBuilder.build(results, {m_activeGroupID, m_filter, m_query}, rows);
            return true;
        }
        if (measuredIDs.isEmpty() || !measuredIDs.contains(row.item.id)) continue;
        const RowHeightKey key = RowHeightKey::make(row, width, shelf.size);
        for (const auto& [measuredKey, height] : shelf.measured)
            if (measuredKey == key) shelf.heights[m_opensAbove ? count - 1 - i : i] = height;
    }
    m_descriptors = std::move(shelf.descriptors);
    m_restored = std::move(shelf);
    return true;
}

void ClipboardHistoryList::Coordinator::recomputeQuickPasteMap()
{
    m_quickPasteMap = ClipboardHistoryDescriptors::quickPasteMap(m_descriptors, m_visibleIDs);
}

void ClipboardHistoryList::Coordinator::recomputeGeometry(QSizeF viewport, bool preserveBottom)
{
    if (!m_scrollView || !m_documentView) return;
    m_isUpdatingLayout = true;
    const DynamicTypeSize size = m_environment ? m_environment->dynamicTypeSize : DynamicTypeSize::large;
    const double width = std::max(1.0, viewport.width() - 2 * inset);
    const auto& estimator = ClipboardRowHeightEstimator::shared();
    const long long widthTenths = RowHeightKey::tenths(width);
    if (m_restored && m_restored->widthTenths == widthTenths && m_restored->size == size
        && m_restored->heights.size() == m_descriptors.size()) {
        // The rows came back from the shelf with their heights.
        m_geometry.heights = std::move(m_restored->heights);
    } else {
        m_geometry.heights.clear();
        m_geometry.heights.reserve(m_descriptors.size());
        for (int d = 0; d < int(m_descriptors.size()); ++d) {
            const RowDescriptor& row = descriptor(d);
            const RowHeightKey key = heightKey(row, width);
            // One look-up a row: a measured height where there is one, else the estimate.
            auto known = m_heights.constFind(key);
            if (known == m_heights.cend()) known = m_heights.insert(key, {estimator.estimateHeight(row, width, size), false});
            m_geometry.heights.push_back(known->value);
        }
    }
    m_restored.reset();
    m_geometryWidthTenths = widthTenths;
    m_geometrySize = size;
    rebuildOffsets(viewport.height());
    m_lastLayoutWidth = viewport.width();
    m_lastLayoutHeight = viewport.height();
    const double remembered = m_scrollView->clipBounds().y();
    m_scrollView->setDocumentSize(viewport.width(), m_geometry.documentHeight);
    const double bottom = std::max(m_geometry.documentHeight - viewport.height(), 0.0);
    const double target = preserveBottom ? bottom : std::clamp(remembered, 0.0, bottom);
    if (std::abs(m_scrollView->clipBounds().y() - target) > 0.5) m_scrollView->scrollClipTo(target);
    m_isUpdatingLayout = false;
}

void ClipboardHistoryList::Coordinator::rebuildOffsets(double viewportHeight)
{
    m_geometry.rebuildOffsets(viewportHeight, m_opensAbove);
}

double ClipboardHistoryList::Coordinator::restingEdge() const
{
    if (!m_opensAbove || !m_scrollView) return 0;
    return std::max(m_geometry.documentHeight - m_scrollView->clipBounds().height(), 0.0);
}

void ClipboardHistoryList::Coordinator::scrollGuarded(double y)
{
    m_isUpdatingLayout = true;
    m_scrollView->scrollClipTo(y);
    m_isUpdatingLayout = false;
}

void ClipboardHistoryList::Coordinator::retireCell(ClipboardCellContainer* view)
{
    view->setPayload(std::nullopt);
    if (m_reusePool.size() < poolLimit) {
        view->hide();
        m_reusePool.push_back(view);
    } else {
        view->hide();
        view->deleteLater();
    }
}

std::optional<double> ClipboardHistoryList::Coordinator::measuredHeight(const RowHeightKey& key) const
{
    const auto known = m_heights.constFind(key);
    if (known == m_heights.cend() || !known->measured) return std::nullopt;
    return known->value;
}

bool ClipboardHistoryList::Coordinator::measure(ClipboardCellContainer* view, const RowHeightKey& key, double width)
{
    // A widget off screen lays out as empty: such a row keeps its estimate until it is shown.
    if (!view->isVisible()) return false;
    const double height = m_measure ? m_measure(*view, width) : view->fittingHeight(width);
    ++m_measureCount;
    if (!(height > 0) || !std::isfinite(height)) return false;
    m_heights.insert(key, {height, true});
    if (m_shelf) {
        if (m_shelf->measured.size() < shelfMeasures)
            m_shelf->measured.emplace_back(key, height);
        else
            m_shelf.reset();
    }
    return true;
}

void ClipboardHistoryList::Coordinator::syncVisibleCells(bool forceRefreshPayloads, int pass)
{
    if (!hasUsableViewport()) return;
    const QRectF clip = m_scrollView->clipBounds();
    const std::size_t count = m_descriptors.size();
    if (count == 0 || m_geometry.heights.size() != count || m_geometry.yOrigins.size() != count) {
        recycleAllCells();
        updateVisibleTracking(clip);
        return;
    }
    auto bandRange = [&](const QRectF& bounds) {
        const double top = std::clamp(bounds.y(), 0.0, std::max(m_geometry.documentHeight - bounds.height(), 0.0));
        return m_geometry.displayIndexRange(std::max(top - band, 0.0),
                                            std::min(top + bounds.height() + band, m_geometry.documentHeight));
    };
    const auto [first, last] = bandRange(clip);
    for (auto it = m_activeCells.begin(); it != m_activeCells.end();) {
        if (it->first < first || it->first > last) {
            retireCell(it->second.view);
            it = m_activeCells.erase(it);
        } else {
            ++it;
        }
    }
    const double width = std::max(1.0, clip.width() - 2 * inset);
    std::vector<Adjustment> adjustments;
    for (int d = first; d <= last; ++d) {
        const RowDescriptor& row = descriptor(d);
        const RowHeightKey key = heightKey(row, width);
        if (auto live = m_activeCells.find(d); live != m_activeCells.end()) {
            CellSlot& slot = live->second;
            const std::optional<double> measured = measuredHeight(key);
            const bool known = measured.has_value();
            if (!forceRefreshPayloads && known && slot.payload.item == row.item && slot.heightKey == key) continue;
            refreshCell(slot, d, !known);
            if (!known) {
                if (const std::optional<double> now = measuredHeight(key); now && std::abs(*now - m_geometry.heights[d]) > 0.5)
                    adjustments.push_back({d, m_geometry.yOrigins[d], m_geometry.heights[d], *now - m_geometry.heights[d]});
            }
            continue;
        }
        const CellPayload payload = makePayload(row, width);
        ClipboardCellContainer* view;
        if (!m_reusePool.empty()) {
            view = m_reusePool.back();
            m_reusePool.pop_back();
        } else {
            view = new ClipboardCellContainer(m_model, m_actions, m_documentView);
        }
        view->setPayload(payload);
        view->show();
        m_activeCells[d] = CellSlot{view, payload, key};
        if (!measuredHeight(key)) {
            view->setGeometry(QRectF(inset, m_geometry.yOrigins[d], width, m_geometry.heights[d]).toRect());
            if (measure(view, key, width)) {
                const double measured = *measuredHeight(key);
                if (std::abs(measured - m_geometry.heights[d]) > 0.5)
                    adjustments.push_back({d, m_geometry.yOrigins[d], m_geometry.heights[d], measured - m_geometry.heights[d]});
            }
        }
    }
    if (!adjustments.empty()) {
        applyMeasuredAdjustments(adjustments);
        if (pass == 0 && bandRange(m_scrollView->clipBounds()) != std::pair(first, last)) {
            syncVisibleCells(false, 1);
            return;
        }
    }
    for (auto& [d, slot] : m_activeCells) {
        if (std::size_t(d) >= m_geometry.yOrigins.size()) continue;
        const QRect frame = QRectF(inset, m_geometry.yOrigins[std::size_t(d)], width, m_geometry.heights[std::size_t(d)])
                                .toRect();
        if (slot.view->geometry() != frame) slot.view->setGeometry(frame);
    }
    updateVisibleTracking(m_scrollView->clipBounds());
}

void ClipboardHistoryList::Coordinator::refreshCell(CellSlot& slot, int display, bool measureHeight)
{
    if (!m_scrollView) return;
    const double width = rowWidth();
    const RowDescriptor& row = descriptor(display);
    CellPayload payload = makePayload(row, width);
    const RowHeightKey key = heightKey(row, width);
    if (!(payload == slot.payload)) {
        slot.payload = payload;
        slot.heightKey = key;
        slot.view->setPayload(std::move(payload));
    }
    if (measureHeight && !measuredHeight(key)) measure(slot.view, key, width);
}

void ClipboardHistoryList::Coordinator::rerenderCell(CellSlot& slot, int display, double width)
{
    CellPayload payload = makePayload(descriptor(display), width);
    if (payload == slot.payload) return;
    slot.heightKey = heightKey(descriptor(display), width);
    slot.payload = payload;
    slot.view->setPayload(std::move(payload));
}

void ClipboardHistoryList::Coordinator::applyMeasuredAdjustments(const std::vector<Adjustment>& adjustments)
{
    const QRectF clip = m_scrollView->clipBounds();
    const double viewportHeight = clip.height(), y = clip.y();
    const double bottom = std::max(m_geometry.documentHeight - viewportHeight, 0.0);
    const bool atBottom = m_opensAbove && bottom - 1.5 <= y && y <= bottom + 1.5;
    const bool atTop = -1.5 <= y && y <= 1.5;
    const bool outOfRange = y < -0.5 || y > bottom + 0.5;
    double shift = 0;
    for (const Adjustment& adjustment : adjustments) {
        m_geometry.heights[std::size_t(adjustment.displayIndex)] = adjustment.oldHeight + adjustment.delta;
        if (adjustment.oldOriginY < y + 0.5) shift += adjustment.delta;  // the row started above the top edge
    }
    rebuildOffsets(viewportHeight);
    m_isUpdatingLayout = true;
    m_scrollView->setDocumentSize(clip.width(), m_geometry.documentHeight);
    if (!outOfRange) {
        const double newBottom = std::max(m_geometry.documentHeight - viewportHeight, 0.0);
        double target = atBottom ? newBottom : atTop ? 0 : y + (std::abs(shift) > 0.5 ? shift : 0);
        target = std::clamp(target, 0.0, newBottom);
        if (std::abs(m_scrollView->clipBounds().y() - target) > 0.5) m_scrollView->scrollClipTo(target);
    }
    m_isUpdatingLayout = false;
}

void ClipboardHistoryList::Coordinator::snapToNearestEdgeAndMeasure()
{
    if (!m_scrollView || m_scrollView->clipBounds().height() <= 1) return;
    scrollGuarded(restingEdge());
    syncVisibleCells(true, 0);
    const double edge = restingEdge();
    if (std::abs(m_scrollView->clipBounds().y() - edge) > 0.5) {
        scrollGuarded(edge);
        syncVisibleCells(false, 0);
    }
    m_needsEdgeSnap = false;
}

void ClipboardHistoryList::Coordinator::handleShown()
{
    if (!m_isUpdatingLayout) syncVisibleCells(false, 0);
}

void ClipboardHistoryList::Coordinator::recycleAllCells()
{
    for (auto& [d, slot] : m_activeCells) retireCell(slot.view);
    m_activeCells.clear();
}
