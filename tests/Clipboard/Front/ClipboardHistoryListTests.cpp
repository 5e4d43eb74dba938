#include "Clipboard/Panel/ClipboardCellContainer.h"
#include "Clipboard/Panel/ClipboardHistoryDescriptors.h"
#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardHistoryViews.h"
#include "Clipboard/Panel/ClipboardRow.h"
#include "Clipboard/Panel/ClipboardRowParts.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "FrontTestSupport.h"
#include "Platform/Pasteboard.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QSize>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <map>

// The list on a real scroll area under the offscreen platform, fed by a panel model over a store.
class ClipboardHistoryListTest : public FrontTest {
protected:
    void SetUp() override
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        model = std::make_unique<ClipboardPanelModel>(*history, sim->sharedPasteboard());
    }
    void makeList(QSize size = {400, 300})
    {
        list = std::make_unique<ClipboardHistoryList>(*model);
        list->resize(size);
        list->show();
        deliver();
    }
    void fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            sim->clock().advance(1);
            history->add(textCapture(QStringLiteral("第 %1 条 entry").arg(i)), 100000, 0, false, now());
        }
        model->refresh(false);
        deliver();
    }
    // The folder of a history of `count` records written as a file: the one at `pictureAt` a
    // picture with recognised text, the others texts as `text` makes them.
    QString writeHistory(const QString& name, int count, int pictureAt, const std::function<void(ClipboardItem&, int)>& text)
    {
        const QString folder = temp.path() + u'/' + name;
        std::vector<ClipboardItem> items;
        for (int i = 0; i < count; ++i) {
            ClipboardItem item;
            item.id = QUuid::createUuid();
            item.created = item.lastUsed = now();
            if (i == pictureAt) {
                item.kind = ClipboardItem::Kind::image;
                item.imageText = QStringLiteral("Invoice to\nSum 42");
                item.imageWidth = 40;
                item.imageHeight = 30;
            } else {
                text(item, i);
            }
            item.fingerprint = QString::number(i);
            items.push_back(std::move(item));
        }
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/history.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(ClipboardJson::encodeItems(items)) < 0)
            ADD_FAILURE() << "cannot write";
        return folder;
    }
    ClipboardHistoryList::Coordinator& coordinator() { return list->coordinator(); }
    ClipboardHistoryScrollView& scroll() { return *list->scrollView(); }
    // The on-screen top of the live cell showing an item, in viewport coordinates.
    std::optional<int> screenTop(const QUuid& id)
    {
        for (const auto& [d, slot] : coordinator().activeCells())
            if (slot.payload.item.id == id) return slot.view->mapTo(scroll().viewport(), QPoint(0, 0)).y();
        return std::nullopt;
    }
    void moveTo(double y)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(50, y), QPointF(50, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(scroll().documentView(), &move);
    }
    void wheel(int notches)
    {
        QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll().viewport(), &event);
    }

    std::unique_ptr<ClipboardPanelModel> model;
    std::unique_ptr<ClipboardHistoryList> list;
};

TEST_F(ClipboardHistoryListTest, ShortListsSitAtTheCaretSideAndTallOnesGetThePadding)
{
    makeList();
    EXPECT_TRUE(coordinator().activeCells().empty()) << "no results, no cells";
    EXPECT_EQ(coordinator().geometry().documentHeight, 300);

    fill(3);
    const auto& geometry = coordinator().geometry();
    ASSERT_EQ(geometry.yOrigins.size(), 3u);
    EXPECT_EQ(geometry.yOrigins[0], 8);
    EXPECT_EQ(geometry.yOrigins[1], 8 + geometry.heights[0] + 1);
    EXPECT_EQ(geometry.documentHeight, 300);
    EXPECT_EQ(coordinator().activeCells().size(), 3u);
    EXPECT_EQ(*screenTop(model->results()[0].id), 8);

    model->setOpensAbove(true);
    deliver();
    EXPECT_EQ(geometry.yOrigins.back() + geometry.heights.back(), 300 - 8) << "rows pushed to 8 above the bottom";
    EXPECT_EQ(coordinator().descriptor(2).logicalIndex, 0) << "the first result is the bottom row";
    EXPECT_EQ(*screenTop(model->results()[0].id), int(geometry.yOrigins[2]));

    fill(40);
    EXPECT_EQ(geometry.topOffset, 8);
    EXPECT_EQ(geometry.documentHeight, geometry.totalContentHeight + 16);
    EXPECT_EQ(scroll().clipBounds().y(), geometry.documentHeight - 300) << "above the caret the list rests at its bottom";
}

// A query that finds the very rows shown keeps their heights and still shows the list from its
// top, and a picture among them gets the line of its recognised text that holds the new query.
TEST_F(ClipboardHistoryListTest, AQueryThatFindsTheRowsShownKeepsThemButAPicturesMatchedLineFollowsIt)
{
    ClipboardStore pictures(writeHistory(QStringLiteral("Pictures"), 30, 1, [](ClipboardItem& item, int i) {
        item.text = QStringLiteral("第 %1 条 to 42").arg(i);
    }));
    model = std::make_unique<ClipboardPanelModel>(pictures, sim->sharedPasteboard());
    makeList({400, 460});
    const auto picture = [&] {
        for (const RowDescriptor& row : coordinator().descriptors())
            if (row.item.kind == ClipboardItem::Kind::image) return row.matchedImageLine;
        return std::optional<QString>(QStringLiteral("no picture"));
    };

    model->setQuery(QStringLiteral("to"));
    deliver();
    ASSERT_EQ(coordinator().descriptors().size(), 30u);
    EXPECT_EQ(picture(), QStringLiteral("Invoice to"));
    model->setQuery(QStringLiteral("42"));
    deliver();
    ASSERT_EQ(coordinator().descriptors().size(), 30u);
    EXPECT_EQ(picture(), QStringLiteral("Sum 42"));

    scroll().scrollClipTo(200);
    deliver();
    const std::vector<double> heights = coordinator().geometry().heights;
    model->setQuery(QStringLiteral("4"));
    deliver();
    EXPECT_EQ(picture(), QStringLiteral("Sum 42"));
    EXPECT_EQ(coordinator().geometry().heights, heights);
    EXPECT_EQ(scroll().clipBounds().y(), 0) << "a new query shows the list from its top";
    model.reset();
}

// A long list that a narrower query replaced comes back when the query is taken back: its rows
// are the ones a new build would make, and every row's height is the one known for its key,
// also for the rows measured while the narrower list was shown and for a picture whose matched
// line the query in between changed.
TEST_F(ClipboardHistoryListTest, ALongListTakenBackAfterANarrowerQueryIsTheListBuiltAnew)
{
    ClipboardStore longHistory(writeHistory(QStringLiteral("Long"), 700, 695, [&](ClipboardItem& item, int i) {
        item.created = item.lastUsed = now() + seconds(i);
        item.text = QStringLiteral("第 %1 条 to %2").arg(i).arg(QString(i % 3 * 40, u'x'));
        if (i % 7 == 0) item.note = QStringLiteral("note %1").arg(i);
    }));
    model = std::make_unique<ClipboardPanelModel>(longHistory, sim->sharedPasteboard());
    makeList({400, 460});
    coordinator().setMeasure([](const ClipboardCellContainer&, double) { return 97.0; });

    const auto expectBuiltAnew = [&](const char* step) {
        SCOPED_TRACE(step);
        ClipboardHistoryDescriptors fresh;
        const std::vector<RowDescriptor> rows = fresh.build(model->results(),
                                                            {model->activeGroupID(), model->filter(), model->query()});
        const std::vector<RowDescriptor>& shown = coordinator().descriptors();
        ASSERT_EQ(shown.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(shown[i].item.id, rows[i].item.id);
            EXPECT_EQ(shown[i].logicalIndex, rows[i].logicalIndex);
            EXPECT_EQ(shown[i].previewText, rows[i].previewText);
            EXPECT_EQ(shown[i].groupTitle, rows[i].groupTitle);
            EXPECT_EQ(shown[i].matchedImageLine, rows[i].matchedImageLine);
        }
        const auto& geometry = coordinator().geometry();
        ASSERT_EQ(geometry.heights.size(), rows.size());
        for (int d = 0; d < int(rows.size()); ++d) {
            const RowHeightKey key = RowHeightKey::make(coordinator().descriptor(d), coordinator().rowWidth(),
                                                        DynamicTypeSize::large);
            ASSERT_TRUE(coordinator().heights().contains(key)) << d;
            EXPECT_EQ(geometry.heights[std::size_t(d)], coordinator().heights().value(key).value) << d;
        }
    };

    for (const bool opensAbove : {false, true}) {
        model->setOpensAbove(opensAbove);
        model->setQuery(QString());
        deliver();
        ASSERT_EQ(coordinator().descriptors().size(), 700u);
        // Typed on and taken back; the rows "12" and "33" find lie deep in the whole list, so
        // they are measured for the first time while the narrower list shows them.
        for (const char* typed : {"1", "12", "1", "", "t", "33 t", "", "t", "3", "33", "33 x", ""}) {
            const int measuredBefore = coordinator().measureCount();
            model->setQuery(QString::fromUtf8(typed));
            deliver();
            if (!opensAbove && (QByteArray(typed) == "12" || QByteArray(typed) == "33 t")) {
                EXPECT_GT(coordinator().measureCount(), measuredBefore) << typed;
            }
            expectBuiltAnew(typed);
        }
    }
    list.reset();
    model.reset();
}

TEST_F(ClipboardHistoryListTest, ScrollingRecyclesCellsMeasuresEachRowOnceAndKeepsAtMostTwelveParked)
{
    makeList({400, 460});
    fill(200);
    const double bottom = coordinator().geometry().documentHeight - 460;
    for (double y = 0; y <= bottom; y += 460) {
        scroll().scrollClipTo(y);
        EXPECT_LE(coordinator().reusePool().size(), 12u);
        int hidden = 0;
        for (auto* cell : scroll().documentView()->findChildren<ClipboardCellContainer*>(Qt::FindDirectChildrenOnly))
            hidden += cell->isHidden() ? 1 : 0;
        EXPECT_LE(hidden, 12) << y;
        // Only rows within 240 of the viewport are live.
        for (const auto& [d, slot] : coordinator().activeCells()) {
            EXPECT_GT(coordinator().geometry().yOrigins[d] + coordinator().geometry().heights[d], y - 240 - 1);
            EXPECT_LT(coordinator().geometry().yOrigins[d], y + 460 + 240 + 1);
        }
    }
    EXPECT_LE(coordinator().measureCount(), 200) << "each key measured once";

    // A new width re-renders every live cell at it (widget sizes are whole pixels here).
    EXPECT_EQ(coordinator().activeCells().begin()->second.payload.rowWidth, 400 - 16);
    list->resize(401, 460);
    deliver();
    for (const auto& [d, slot] : coordinator().activeCells()) EXPECT_EQ(slot.payload.rowWidth, 401 - 16);
}

// A row measured taller than its estimate: rows on screen keep their place, unless the list rests
// at its edge, where it stays.
TEST_F(ClipboardHistoryListTest, ARowMeasuredTallerMovesThePositionAndKeepsTheRowsOnScreenStill)
{
    makeList();
    fill(200);
    // Every row measures as its table height, the one named 12 more.
    std::optional<QUuid> grown;
    coordinator().setMeasure([this, &grown](const ClipboardCellContainer& cell, double) {
        for (const auto& [d, slot] : coordinator().activeCells())
            if (slot.view == &cell)
                return coordinator().geometry().heights[std::size_t(d)] + (grown == cell.payload()->item.id ? 12 : 0);
        return 0.0;
    });
    // A new note colour makes a row (that has a note) measured again without changing its estimate.
    const auto regrow = [&](const QUuid& id) {
        grown = id;
        history->setNote(QStringLiteral("备注"), ClipboardNoteColor::blue, id);
        deliver();
    };
    const auto onScreen = [this] {
        std::map<QUuid, int> tops;
        const QRectF clip = scroll().clipBounds();
        for (const auto& [d, slot] : coordinator().activeCells())
            if (coordinator().geometry().yOrigins[d] >= clip.top() && coordinator().geometry().yOrigins[d] < clip.bottom())
                tops[slot.payload.item.id] = *screenTop(slot.payload.item.id);
        return tops;
    };

    // Scrolled into the middle, below the caret: a row wholly above the viewport grows.
    scroll().scrollClipTo(3000);
    const auto& geometry = coordinator().geometry();
    std::optional<QUuid> above;
    for (const auto& [d, slot] : coordinator().activeCells())
        if (geometry.yOrigins[d] + geometry.heights[d] < 3000) above = slot.payload.item.id;
    ASSERT_TRUE(above);
    history->setNote(QStringLiteral("备注"), ClipboardNoteColor::red, *above);
    deliver();
    const double before = scroll().clipBounds().y();
    const auto tops = onScreen();
    ASSERT_FALSE(tops.empty());
    regrow(*above);
    EXPECT_EQ(scroll().clipBounds().y(), before + 12);
    for (const auto& [id, top] : tops) EXPECT_EQ(screenTop(id), top);

    // Above the caret, resting at the bottom: a row on screen grows and the list stays at its bottom.
    grown.reset();
    model->setOpensAbove(true);
    deliver();
    const QUuid first = model->results()[0].id, second = model->results()[1].id;
    history->setNote(QStringLiteral("备注"), ClipboardNoteColor::red, second);
    deliver();
    const double bottom = geometry.documentHeight - 300;
    ASSERT_EQ(scroll().clipBounds().y(), bottom);
    const std::optional<int> firstTop = screenTop(first);
    regrow(second);
    EXPECT_EQ(geometry.documentHeight - 300, bottom + 12);
    EXPECT_EQ(scroll().clipBounds().y(), bottom + 12) << "still at its bottom";
    EXPECT_EQ(screenTop(first), firstTop) << "the bottom row stays where it was";
}

TEST_F(ClipboardHistoryListTest, HoverFollowsThePointerOverRowsOnlyAndTheWheelClearsIt)
{
    makeList();
    fill(3);
    const auto& geometry = coordinator().geometry();
    const QUuid first = coordinator().descriptor(0).item.id;
    moveTo(geometry.yOrigins[0] + 5);
    EXPECT_EQ(model->hoveredID(), first);
    EXPECT_TRUE(coordinator().activeCells().at(0).payload.isHovered);
    moveTo(geometry.yOrigins[1] - 0.5);  // the 1 pt gap
    EXPECT_EQ(model->hoveredID(), std::nullopt);
    moveTo(4);  // the padding
    EXPECT_EQ(model->hoveredID(), std::nullopt);
    moveTo(geometry.yOrigins[1] + 5);
    EXPECT_EQ(model->hoveredID(), coordinator().descriptor(1).item.id);
    wheel(1);
    EXPECT_EQ(model->hoveredID(), std::nullopt) << "the wheel hides the hover";
    EXPECT_TRUE(coordinator().userHasScrolled());
}

TEST_F(ClipboardHistoryListTest, ADisabledListIgnoresWheelClicksAndHover)
{
    makeList();
    fill(60);
    list->setDisabled(true);
    wheel(3);
    EXPECT_EQ(scroll().clipBounds().y(), 0);
    EXPECT_FALSE(coordinator().userHasScrolled());
    EXPECT_TRUE(scroll().documentView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    moveTo(coordinator().geometry().yOrigins[0] + 5);
    EXPECT_EQ(model->hoveredID(), std::nullopt);

    list->setDisabled(false);
    wheel(3);
    EXPECT_EQ(scroll().clipBounds().y(), 3 * QApplication::wheelScrollLines() * 10) << "10 pt per line";
}

TEST_F(ClipboardHistoryListTest, VisibleRowsReachTheModelOnceAfterAnUpdate)
{
    fill(30);
    int writes = 0;
    auto subscription = model->rowState.visibleIDs.subscribe([&](const std::set<QUuid>&) { ++writes; });
    writes = 0;
    makeList();
    EXPECT_EQ(writes, 1);
    const std::set<QUuid> visible = model->rowState.visibleIDs.value();
    EXPECT_TRUE(visible.count(model->results()[0].id));
    EXPECT_FALSE(visible.count(model->results()[29].id));

    // Quick-paste numbers go to the rows on screen, in result order.
    model->setShowsQuickPasteNumbers(true);
    deliver();
    const auto& numbers = coordinator().quickPasteMap();
    EXPECT_EQ(numbers.at(model->results()[0].id), 1);
    EXPECT_LE(numbers.size(), 9u);
    EXPECT_EQ(coordinator().activeCells().at(0).payload.badgeNumber, 1);
}

TEST_F(ClipboardHistoryListTest, AGoneListClearsTheVisibleRowsLaterAndNotAfterTheModelIsGone)
{
    fill(5);
    makeList();
    model->setPreviewOpen(true);
    deliver();
    ASSERT_FALSE(model->rowState.visibleIDs.value().empty());
    list.reset();
    EXPECT_FALSE(model->rowState.visibleIDs.value().empty());  // not at once
    deliver();
    EXPECT_TRUE(model->rowState.visibleIDs.value().empty());

    // The owner may delete the model right after the list: the pending reset then does nothing.
    makeList();
    deliver();
    list.reset();
    model.reset();
    deliver();
}

TEST_F(ClipboardHistoryListTest, ANewContextWithARowSelectedScrollsItIntoViewWithAnEightPointMargin)
{
    makeList();
    fill(80);
    model->setSelection(50);
    model->setShowToken(model->showToken() + 1);
    deliver();
    const auto& geometry = coordinator().geometry();
    const QRectF clip = scroll().clipBounds();
    EXPECT_DOUBLE_EQ(geometry.yOrigins[50] + geometry.heights[50] + 8, clip.bottom()) << "came in from below";
    model->setSelection(2);
    deliver();
    EXPECT_DOUBLE_EQ(scroll().clipBounds().y(), geometry.yOrigins[2] - 8) << "came in from above";
}

// A new copy moves every row down one: each live cell takes another record and is measured right
// then. Every row must draw what the same row draws in a list built afresh, the long preview moved
// down with both lines and the ellipsis, and the short new copy in the cell the long one left
// without its height.
TEST_F(ClipboardHistoryListTest, RowsMovedDownByANewCopyDrawAsTheSameRowsDrawnAfresh)
{
    const QString longText = QStringLiteral(
                                 "会议纪要：下周一上午十点在三楼会议室讨论第三季度预算和项目进度，请各部门负责人准备材料。")
                                 .repeated(4);
    struct Drawn {
        int height;
        QStringList lines;
        QImage image;
    };
    // Every live row, by record.
    const auto drawnRows = [&] {
        std::map<QUuid, Drawn> rows;
        for (const auto& [d, slot] : coordinator().activeCells())
            rows[slot.payload.item.id] = {slot.view->height(),
                                          slot.view->findChild<TwoLineText*>(QStringLiteral("preview"))->shownLines(),
                                          slot.view->grab().toImage().convertToFormat(QImage::Format_ARGB32)};
        return rows;
    };
    makeList({400, 460});
    fill(2);
    sim->clock().advance(1);
    history->add(textCapture(longText), 100000, 0, false, now());
    model->refresh(false);
    deliver();
    const QUuid longID = model->results().front().id;
    sim->clock().advance(1);
    history->add(textCapture(QStringLiteral("短")), 100000, 0, false, now());
    model->refresh(false);
    deliver();
    ASSERT_EQ(model->results().size(), 4u);
    ASSERT_EQ(model->results()[1].id, longID);
    const std::map<QUuid, Drawn> moved = drawnRows();

    list.reset();
    model = std::make_unique<ClipboardPanelModel>(*history, sim->sharedPasteboard());
    makeList({400, 460});
    const std::map<QUuid, Drawn> fresh = drawnRows();
    ASSERT_EQ(moved.size(), 4u);
    ASSERT_EQ(fresh.size(), 4u);
    ASSERT_EQ(fresh.at(longID).lines.size(), 2);
    EXPECT_TRUE(fresh.at(longID).lines[1].endsWith(QChar(0x2026)));
    for (const auto& [id, row] : fresh) {
        SCOPED_TRACE(row.lines.join(u'|').left(12).toStdString());
        ASSERT_TRUE(moved.count(id));
        EXPECT_EQ(moved.at(id).lines, row.lines);
        EXPECT_EQ(moved.at(id).height, row.height);
        EXPECT_TRUE(moved.at(id).image == row.image) << "the moved row draws otherwise than the same row drawn afresh";
    }
}
