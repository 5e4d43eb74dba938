#include "Clipboard/Panel/ClipboardHistoryList.h"

#include "Clipboard/Panel/ClipboardCellContainer.h"
#include "Clipboard/Panel/ClipboardHistoryViews.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Base/SerialQueue.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ClipboardHistoryList::ClipboardHistoryList(ClipboardPanelModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_scrollView(new ClipboardHistoryScrollView(this)),
      m_coordinator(std::make_unique<Coordinator>(model, m_actions))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);
    setAttribute(Qt::WA_TranslucentBackground);

    // What the model offers today; the panel view replaces the rest.
    m_actions.select = [&model](const ClipboardItem& item) {
        const auto& results = model.results();
        const auto at = std::find_if(results.begin(), results.end(), [&](const ClipboardItem& r) { return r.id == item.id; });
        if (at != results.end()) model.setSelection(int(at - results.begin()));
    };
    m_actions.pasteEffective = [&model](const ClipboardItem& item) { model.onPaste(item); };
    m_actions.showPreview = [this](const ClipboardItem& item) {
        m_actions.select(item);
        m_model.setPreviewOpen(true);
    };
    m_actions.togglePin = [&model](const ClipboardItem& item) { model.store.togglePin(item.id); };

    m_coordinator->attach(m_scrollView);
    m_changed = model.subscribeChanged([this] { updateFromModel(); });
    updateFromModel();
}

ClipboardHistoryList::~ClipboardHistoryList()
{
    m_changed.cancel();
    m_coordinator->detach();
}

void ClipboardHistoryList::setDisabled(bool disabled)
{
    if (m_disabled == disabled) return;
    m_disabled = disabled;
    updateFromModel();
}

CellEnvironment ClipboardHistoryList::environment() const
{
    CellEnvironment environment;
    const QWidget* top = window();
    environment.controlActiveState = top->isActiveWindow() ? CellEnvironment::ControlActiveState::key
                                                           : CellEnvironment::ControlActiveState::inactive;
    environment.layoutDirection = layoutDirection();
    environment.locale = locale();
    environment.colorScheme = Theme::isDark(palette()) ? CellEnvironment::ColorScheme::dark : CellEnvironment::ColorScheme::light;
    environment.isEnabled = !m_disabled;
    return environment;
}

void ClipboardHistoryList::updateFromModel()
{
    m_scrollView->setInteractionDisabled(m_disabled);
    m_coordinator->update(environment(), m_disabled);
}

void ClipboardHistoryList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_coordinator->handleShown();
}

void ClipboardHistoryList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::LocaleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ActivationChange: updateFromModel(); break;
    default: break;
    }
}

// Wiring, hover, scrolling and the rows on screen.

void ClipboardHistoryList::Coordinator::attach(ClipboardHistoryScrollView* scrollView)
{
    m_scrollView = scrollView;
    m_documentView = scrollView->documentView();
    std::weak_ptr<bool> alive = m_alive;
    auto guarded = [this, alive](auto work) {
        return [this, alive, work](auto&&... args) {
            if (!alive.expired() && *alive.lock()) (this->*work)(std::forward<decltype(args)>(args)...);
        };
    };
    scrollView->onLayout = guarded(&Coordinator::handleViewportLayout);
    scrollView->onScrollWheel = guarded(&Coordinator::handleScrollWheel);
    scrollView->onBoundsChanged = guarded(&Coordinator::handleBoundsDidChange);
    m_documentView->onHoverPoint = [this, alive](std::optional<QPointF> point) {
        if (!alive.expired() && *alive.lock()) handleHover(point);
    };
    m_hoverSubscription = m_model.rowState.hoveredID.subscribe([this, alive](const std::optional<QUuid>& id) {
        if (!alive.expired() && *alive.lock()) handleHoverStateChanged(id);
    });
}

void ClipboardHistoryList::Coordinator::detach()
{
    m_hoverSubscription.reset();
    if (m_scrollView) {
        m_scrollView->onLayout = nullptr;
        m_scrollView->onScrollWheel = nullptr;
        m_scrollView->onBoundsChanged = nullptr;
    }
    if (m_documentView) m_documentView->onHoverPoint = nullptr;
    for (auto& [d, slot] : m_activeCells) {
        slot.view->setPayload(std::nullopt);
        slot.view->hide();
        slot.view->deleteLater();
    }
    m_activeCells.clear();
    for (ClipboardCellContainer* view : m_reusePool) view->deleteLater();
    m_reusePool.clear();
    if (m_model.isPreviewOpen() || m_model.results().empty()) {
        // The check runs again when the task does; the model may be gone by then (its owner
        // deletes it right after the panel).
        MainQueue::async([weak = m_model.weakSelf()] {
            const auto self = weak.lock();
            if (!self) return;
            ClipboardPanelModel* model = *self;
            if (model->isPreviewOpen() || model->results().empty()) model->updateVisibleRows({});
        });
    }
}

void ClipboardHistoryList::Coordinator::handleHover(std::optional<QPointF> point)
{
    if (!point && ClipboardHistoryDocumentView::isTrackingEvents()) return;  // e.g. a row's context menu
    const QWidget* window = m_scrollView ? m_scrollView->window() : nullptr;
    if (!m_isDisabled && window && window->isVisible() && point && !m_descriptors.empty()) {
        std::optional<QUuid> id;
        if (auto display = m_geometry.displayIndex(point->y())) id = descriptor(*display).item.id;
        if (m_model.rowState.hoveredID.value() != id) m_model.setHoveredID(id);
        return;
    }
    if (m_model.rowState.hoveredID.value()) m_model.setHoveredID(std::nullopt);
}

void ClipboardHistoryList::Coordinator::handleHoverStateChanged(const std::optional<QUuid>& id)
{
    if (id == m_hoveredID) return;
    const std::optional<QUuid> previous = std::exchange(m_hoveredID, id);
    if (!m_scrollView) return;
    const double width = rowWidth();
    for (auto& [d, slot] : m_activeCells) {
        const QUuid& itemID = slot.payload.item.id;
        if (itemID == previous || itemID == id) rerenderCell(slot, d, width);
    }
}

void ClipboardHistoryList::Coordinator::handleScrollWheel()
{
    m_userHasScrolled = true;
    m_needsEdgeSnap = false;
    if (m_model.rowState.hoveredID.value()) m_model.setHoveredID(std::nullopt);
}

void ClipboardHistoryList::Coordinator::handleBoundsDidChange()
{
    if (m_isUpdatingLayout || !m_scrollView) return;
    const QRectF clip = m_scrollView->clipBounds();
    if (std::abs(clip.y() - restingEdge()) > 1) {
        m_userHasScrolled = true;
        m_needsEdgeSnap = false;
    }
    syncVisibleCells(false, 0);
}

bool ClipboardHistoryList::Coordinator::scrollSelectionIntoView()
{
    if (!m_scrollView || m_descriptors.empty()) return false;
    const QRectF clip = m_scrollView->clipBounds();
    const int count = int(m_descriptors.size());
    if (clip.height() <= 1 || m_selection < 0 || m_selection >= count) return false;
    const int display = m_opensAbove ? count - 1 - m_selection : m_selection;
    if (std::size_t(display) >= m_geometry.heights.size() || std::size_t(display) >= m_geometry.yOrigins.size()) return false;
    const double top = m_geometry.yOrigins[std::size_t(display)];
    const double bottom = top + m_geometry.heights[std::size_t(display)];
    const double bottomLimit = std::max(m_geometry.documentHeight - clip.height(), 0.0);
    const double current = clip.y();
    double target = current;
    if (top < clip.top() + inset)
        target = top - inset;
    else if (bottom > clip.bottom() - inset)
        target = bottom + inset - clip.height();
    target = std::clamp(target, 0.0, bottomLimit);
    if (std::abs(target - current) <= 0.5) return false;
    m_userHasScrolled = true;
    m_needsEdgeSnap = false;
    scrollGuarded(target);
    return true;
}

void ClipboardHistoryList::Coordinator::updateVisibleTracking(const QRectF& visible)
{
    std::set<QUuid> ids;
    if (!m_descriptors.empty() && m_geometry.heights.size() == m_descriptors.size())
        ids = m_geometry.visibleIDs(visible, [this](int d) { return descriptor(d).item.id; });
    if (ids != m_visibleIDs) {
        m_visibleIDs = std::move(ids);
        commitVisibleIDs();
    }
    if (!m_showsQuickPasteNumbers || m_isDisabled) {
        m_quickPasteMap.clear();
        return;
    }
    const std::map<QUuid, int> old = m_quickPasteMap;
    recomputeQuickPasteMap();
    if (old == m_quickPasteMap || !m_scrollView) return;
    const double width = rowWidth();
    for (auto& [d, slot] : m_activeCells) {
        const QUuid& id = slot.payload.item.id;
        const auto before = old.find(id);
        const auto after = m_quickPasteMap.find(id);
        const std::optional<int> a = before == old.end() ? std::nullopt : std::optional(before->second);
        const std::optional<int> b = after == m_quickPasteMap.end() ? std::nullopt : std::optional(after->second);
        if (a != b) rerenderCell(slot, d, width);
    }
}

void ClipboardHistoryList::Coordinator::commitVisibleIDs()
{
    if (!m_isInViewUpdate) return m_model.updateVisibleRows(m_visibleIDs);
    if (m_pendingVisibleCommit) return;
    m_pendingVisibleCommit = true;
    std::weak_ptr<bool> alive = m_alive;
    MainQueue::async([this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        m_pendingVisibleCommit = false;
        m_model.updateVisibleRows(m_visibleIDs);
    });
}
