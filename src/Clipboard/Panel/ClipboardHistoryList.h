#pragma once

#include "Base/Published.h"
#include "Clipboard/Panel/ClipboardHistoryDescriptors.h"
#include "Clipboard/Panel/ClipboardHistoryGeometry.h"
#include "Clipboard/Panel/ClipboardHistoryRecords.h"
#include "Clipboard/Panel/ClipboardRow.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ClipboardCellContainer;
class ClipboardHistoryDocumentView;
class ClipboardHistoryScrollView;
class ClipboardPanelModel;

// The panel's history list. Virtualised: every row is a height and a top in a table, and only the
// rows within 240 pt of the viewport are live cells; cells that leave that band are parked (at
// most 12) and handed to the next rows that enter it. Opening above the caret, the first result
// is the bottom row and the list rests at its bottom.
class ClipboardHistoryList : public QWidget {
    Q_OBJECT
public:
    class Coordinator;

    explicit ClipboardHistoryList(ClipboardPanelModel& model, QWidget* parent = nullptr);
    ~ClipboardHistoryList() override;

    bool isDisabled() const { return m_disabled; }
    void setDisabled(bool disabled);

    // Brings the list up to date with the model and the environment now (it also follows the
    // model's changes by itself).
    void updateFromModel();

    ClipboardHistoryScrollView* scrollView() const { return m_scrollView; }
    Coordinator& coordinator() const { return *m_coordinator; }
    // What the rows' clicks, buttons, menu and drag do; the owner fills in what the model lacks.
    ClipboardRowActions& rowActions() { return m_actions; }

    // The environment the cells render in, read from this widget.
    CellEnvironment environment() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ClipboardPanelModel& m_model;
    ClipboardRowActions m_actions;
    ClipboardHistoryScrollView* m_scrollView;
    std::unique_ptr<Coordinator> m_coordinator;
    Subscription m_changed;
    bool m_disabled = false;
};

class ClipboardHistoryList::Coordinator {
public:
    struct CellSlot {
        ClipboardCellContainer* view = nullptr;
        CellPayload payload;
        RowHeightKey heightKey;
    };
    static constexpr double inset = 8;
    static constexpr double band = 240;
    static constexpr std::size_t poolLimit = 12;

    Coordinator(ClipboardPanelModel& model, const ClipboardRowActions& actions);
    ~Coordinator();

    void update(const CellEnvironment& environment, bool isDisabled);
    void attach(ClipboardHistoryScrollView* scrollView);
    void detach();

    void handleViewportLayout();
    // The list came on screen: rows made while it was hidden are measured now.
    void handleShown();
    void handleHover(std::optional<QPointF> point);
    void handleHoverStateChanged(const std::optional<QUuid>& id);
    void handleScrollWheel();
    void handleBoundsDidChange();
    bool scrollSelectionIntoView();

    const std::vector<RowDescriptor>& descriptors() const { return m_descriptors; }
    const ClipboardHistoryGeometry& geometry() const { return m_geometry; }
    const std::map<int, CellSlot>& activeCells() const { return m_activeCells; }
    const std::vector<ClipboardCellContainer*>& reusePool() const { return m_reusePool; }
    const std::set<QUuid>& visibleIDs() const { return m_visibleIDs; }
    const std::map<QUuid, int>& quickPasteMap() const { return m_quickPasteMap; }
    // A row's height known under its key: measured from its cell, or estimated until it is.
    struct KnownHeight {
        double value = 0;
        bool measured = false;
    };
    const QHash<RowHeightKey, KnownHeight>& heights() const { return m_heights; }
    std::optional<double> measuredHeight(const RowHeightKey& key) const;
    bool userHasScrolled() const { return m_userHasScrolled; }
    const std::optional<QUuid>& hoveredID() const { return m_hoveredID; }
    // Rows measured since creation (each key at most once).
    int measureCount() const { return m_measureCount; }

    const RowDescriptor& descriptor(int display) const;
    double rowWidth() const;

    // How a live cell is measured at a row width; its fitting height unless set (tests).
    using Measure = std::function<double(const ClipboardCellContainer& cell, double width)>;
    void setMeasure(Measure measure) { m_measure = std::move(measure); }

private:
    // `shown`: the results the current descriptors were built from.
    void rebuildDescriptors(const ClipboardResults& results, const ClipboardResults& shown, const QString& shownQuery,
                            ClipboardFilter shownFilter, const std::optional<QUuid>& shownGroup, bool shownAbove);
    // The shelved rows of `results` under the current context, when they are still right; the
    // rows a narrower list took come back from those shown (built for `shown`).
    bool restoreShelf(const ClipboardResults& results, const ClipboardResults& shown);
    void recomputeQuickPasteMap();
    void recomputeGeometry(QSizeF viewport, bool preserveBottom);
    void rebuildOffsets(double viewportHeight);
    void syncVisibleCells(bool forceRefreshPayloads, int pass);
    void refreshCell(CellSlot& slot, int display, bool measureHeight);
    // A new payload for a live cell, given to its view only when it differs; never measures.
    void rerenderCell(CellSlot& slot, int display, double width);
    void recycleAllCells();
    void snapToNearestEdgeAndMeasure();
    struct Adjustment {
        int displayIndex;
        double oldOriginY;
        double oldHeight;
        double delta;
    };
    void applyMeasuredAdjustments(const std::vector<Adjustment>& adjustments);
    void updateVisibleTracking(const QRectF& visible);
    void commitVisibleIDs();
    void scrollGuarded(double y);
    void showSelectionAfterMove();
    double restingEdge() const;
    bool measure(ClipboardCellContainer* view, const RowHeightKey& key, double width);
    RowHeightKey heightKey(const RowDescriptor& descriptor, double rowWidth) const;
    CellPayload makePayload(const RowDescriptor& descriptor, double rowWidth) const;
    void retireCell(ClipboardCellContainer* view);
    bool hasUsableViewport() const;

    ClipboardPanelModel& m_model;
    const ClipboardRowActions& m_actions;
    QPointer<ClipboardHistoryScrollView> m_scrollView;
    QPointer<ClipboardHistoryDocumentView> m_documentView;
    std::optional<Subscription> m_hoverSubscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::optional<CellEnvironment> m_environment;
    bool m_isDisabled = false;
    bool m_opensAbove = false;
    ClipboardFilter m_filter;
    std::optional<QUuid> m_activeGroupID;
    std::optional<QString> m_sourceApp;
    QString m_query;
    int m_showToken = -1;
    int m_selection = 0;
    std::optional<QUuid> m_selectedItemID;
    std::optional<bool> m_selectedItemPinned;
    std::vector<QUuid> m_batchIDs;
    bool m_showsQuickPasteNumbers = false;
    bool m_clickToPaste = false;
    bool m_keepPlaceOnPaste = false;
    bool m_pastePlainByDefault = false;
    std::optional<QUuid> m_hoveredID;
    std::vector<RowDescriptor> m_descriptors;
    // The results the descriptors were built from.
    ClipboardResults m_results;
    // The rows and heights of a long list that a shorter one replaced, moved aside rather than
    // dropped: taking a query back shows that list again, and its rows come back as they were
    // (with the heights measured meanwhile) instead of being made anew for every record. The rows
    // the shorter list holds too were handed to it, not copied (`taken`): they come back from the
    // rows shown then, or are made again where those no longer hold them.
    struct Shelf {
        ClipboardResults results;
        std::vector<RowDescriptor> descriptors;
        std::vector<bool> taken;
        std::vector<double> heights;  // display order
        QString query;
        ClipboardFilter filter;
        std::optional<QUuid> activeGroupID;
        bool opensAbove = false;
        long long widthTenths = 0;
        DynamicTypeSize size = DynamicTypeSize::large;
        std::vector<std::pair<RowHeightKey, double>> measured;  // heights measured since
    };
    static constexpr std::size_t shelvedRows = 500;  // lists at least this long are shelved
    static constexpr std::size_t shelfMeasures = 256;  // more measures meanwhile drop the shelf
    std::optional<Shelf> m_shelf;
    // Heights that came back with shelved rows, for the geometry at the same width and size.
    std::optional<Shelf> m_restored;
    long long m_geometryWidthTenths = -1;
    DynamicTypeSize m_geometrySize = DynamicTypeSize::large;
    ClipboardHistoryDescriptors m_descriptorBuilder;
    ClipboardHistoryGeometry m_geometry;
    double m_lastLayoutWidth = 0;
    double m_lastLayoutHeight = 0;
    QHash<RowHeightKey, KnownHeight> m_heights;
    std::map<int, CellSlot> m_activeCells;
    std::vector<ClipboardCellContainer*> m_reusePool;
    std::set<QUuid> m_visibleIDs;
    std::map<QUuid, int> m_quickPasteMap;
    bool m_isUpdatingLayout = false;
    bool m_isInViewUpdate = false;
    bool m_needsEdgeSnap = true;
    bool m_pendingSelectionScroll = false;
    bool m_userHasScrolled = false;
    bool m_pendingVisibleCommit = false;
    int m_measureCount = 0;
    Measure m_measure;
};
