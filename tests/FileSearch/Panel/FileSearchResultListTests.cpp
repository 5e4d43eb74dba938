// The result area on a real search view: what the body shows, the columns by width, the sections,
// scrolling to the selection, the clicks of a file row, the sortable column titles and the
// recycling of row widgets.

#include "FileSearchViewFixture.h"

#include "FileSearch/Panel/FileSearchCard.h"
#include "FileSearch/Panel/FileSearchEmptyStatus.h"
#include "FileSearch/Panel/FileSearchResultArea.h"
#include "FileSearch/Panel/FileSearchResultList.h"

#include <QScrollBar>
#include <QTest>

struct RecordedRowAction {
    QString path;
    FileAction::Case action;
    bool operator==(const RecordedRowAction&) const = default;
};
using Recorded = RecordedRowAction;

class FileSearchResultListTest : public FileSearchViewTest {
protected:
    FileSearchResultListTest()
    {
        model->onAction = [this](const FileSearchResult& result, const FileAction& action) {
            actions.push_back({result.path, action.value()});
        };
    }
    FileSearchResultArea& area() const { return *view->resultArea(); }
    FileSearchResultList& list() const { return *area().list(); }
    // Shows `count` name results for a query (and the content hits after them).
    void showFiles(int count, const QStringList& contentHits = {})
    {
        model->setSearchesContent(true);
        model->setScope(contentHits.isEmpty() ? FileSearchScope::files : FileSearchScope::all);
        type(QStringLiteral("report"));
        answerNames(numbered(QStringLiteral("report"), count));
        if (!contentHits.isEmpty()) answerContent(contentHits);
        settle();
    }
    void compactAt(int resultsHeight, int width = 640)
    {
        model->compactPresentation = CompactSearchPresentation{{0, double(resultsHeight)}, {0, double(resultsHeight)}, 0};
        layOut(width, 56 + resultsHeight + 24);
    }

    std::vector<Recorded> actions;
};

TEST_F(FileSearchResultListTest, ColumnsFollowTheWidthOfTheResultArea)
{
    expand();
    showFiles(3);
    const std::vector<std::pair<double, FileResultColumns>> cases{
        {1000, FileResultColumns::all},          {704, FileResultColumns::all},    {703, FileResultColumns::folderAndDate},
        {624, FileResultColumns::folderAndDate}, {623, FileResultColumns::folder}, {482, FileResultColumns::folder},
        {481, FileResultColumns::none}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(area().fileColumns(width), columns) << width;

    // Compact, and the system scope, show none.
    model->setScope(FileSearchScope::system);
    EXPECT_EQ(area().fileColumns(1000), FileResultColumns::none);
    model->setScope(FileSearchScope::files);
    model->toggleExpanded();
    EXPECT_EQ(area().fileColumns(1000), FileResultColumns::none);
}

TEST_F(FileSearchResultListTest, TheExpandedEmptySetKeepsItsHeadersOverTheStatus)
{
    expand();
    layOut(1000, 500);
    EXPECT_EQ(area().body(), FileSearchResultArea::Body::headersAndStatus);
    EXPECT_TRUE(area().statusHeaders()->isVisible());
    EXPECT_EQ(area().statusHeaders()->height(), 29);
    // The sidebar takes 198 and its divider: the columns are those of the narrower body.
    EXPECT_TRUE(area().filterSidebarSlot()->isVisible());
    EXPECT_EQ(area().filterSidebarSlot()->width(), 198);
    EXPECT_EQ(area().statusHeaders()->columns(), area().fileColumns(area().bodyWidth()));
    EXPECT_GT(area().status()->height(), 200) << "the status fills the rest";

    // Without columns (the system scope): the status alone; compact and empty: nothing.
    model->setScope(FileSearchScope::system);
    type(QStringLiteral("zzqxv"));
    settle();
    EXPECT_EQ(area().body(), FileSearchResultArea::Body::status);
    EXPECT_FALSE(area().filterSidebarSlot()->isVisible());
    model->setScope(FileSearchScope::files);
    type(QString());
    model->toggleExpanded();
    settle();
    EXPECT_EQ(area().body(), FileSearchResultArea::Body::nothing);
}

TEST_F(FileSearchResultListTest, RowsWithoutFilesHaveNoHeadersAndTheFullViewport)
{
    expand();
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("蓝牙"));
    answerNames({});
    layOut(1000, 500);
    ASSERT_GT(featureRows(), 0);
    ASSERT_EQ(shownFiles().size(), 0);
    EXPECT_EQ(area().body(), FileSearchResultArea::Body::list);
    EXPECT_FALSE(area().listHeaders()->isVisible());
    EXPECT_EQ(list().height(), area().listCard()->height());

    // With files the header line stands over the list, which is 29 lower.
    showFiles(4);
    EXPECT_TRUE(area().listHeaders()->isVisible());
    EXPECT_EQ(list().height(), area().listCard()->height() - 29);
}

TEST_F(FileSearchResultListTest, SectionsAndRowsAreEntriesInOrder)
{
    showFiles(3, {QStringLiteral("/c/notes.txt")});
    compactAt(400);
    const auto& entries = list().entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, FileSearchResultList::EntryKind::topSpacer);
    EXPECT_EQ(entries[0].height, 6);
    const int start = *model->contentStart();
    const auto section = std::find_if(entries.begin(), entries.end(),
                                      [](const auto& e) { return e.kind == FileSearchResultList::EntryKind::section; });
    ASSERT_NE(section, entries.end());
    EXPECT_EQ(section->title, QStringLiteral("文件内容"));
    EXPECT_EQ(std::next(section)->row, start);
    EXPECT_EQ(section->height, 26);
    // The compact card: a floating look, the footer 36 high under a divider.
    EXPECT_EQ(area().listCard()->look(), FileSearchCard::floating(16));
    // No sentinel in the compact panel.
    EXPECT_EQ(entries.back().kind, FileSearchResultList::EntryKind::row);
}

TEST_F(FileSearchResultListTest, SelectingTheFirstRowScrollsToTheVeryTop)
{
    // Content hits only: the section header stands above the first row.
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("report"));
    answerNames({});
    answerContent(numbered(QStringLiteral("hit"), 30));
    compactAt(300);
    ASSERT_EQ(model->contentStart(), 0);
    ASSERT_EQ(model->rows().size(), 30u);
    model->selection.set(20);
    settle();
    const int atRow = list().scrollOffset();
    EXPECT_GT(atRow, 0);
    // The row is just in view at the bottom: the least scroll.
    const auto& row20 = *std::find_if(list().entries().begin(), list().entries().end(),
                                      [](const auto& e) { return e.row == 20; });
    EXPECT_EQ(row20.top + row20.height, atRow + list().viewport()->height());
    model->selection.set(0);
    settle();
    EXPECT_EQ(list().scrollOffset(), 0);
    EXPECT_TRUE(list().sectionWidget(QStringLiteral("文件内容")));
    EXPECT_EQ(list().sectionWidget(QStringLiteral("文件内容"))->y(), 6);
}

TEST_F(FileSearchResultListTest, TheExpandedListScrollsOnNewSelectionsNotOnHeightAlone)
{
    expand();
    showFiles(60);
    layOut(1000, 500);
    model->selection.set(40);
    settle();
    EXPECT_GT(list().scrollOffset(), 0);
    EXPECT_EQ(model->visiblePageRows, FileSearchResultList::visiblePageRows(list().viewport()->height()));
    // Scrolled away by the user, then the height changes: the list stays where it is.
    list().verticalScrollBar()->setValue(0);
    layOut(1000, 460);
    EXPECT_EQ(list().scrollOffset(), 0);
    // From a height below 39 it scrolls again.
    const int width = list().width();
    list().resize(width, 30);
    ASSERT_LT(list().viewport()->height(), 39);
    EXPECT_EQ(list().scrollOffset(), 0);
    list().resize(width, 300);
    EXPECT_GT(list().scrollOffset(), 0);
}

TEST_F(FileSearchResultListTest, TheCompactListScrollsOnEveryChangeAndNeverBelow82)
{
    showFiles(40);
    compactAt(300);
    model->selection.set(20);
    settle();
    EXPECT_GT(list().scrollOffset(), 0);
    list().verticalScrollBar()->setValue(0);
    compactAt(320);
    EXPECT_GT(list().scrollOffset(), 0) << "a new height scrolls the compact list";

    list().verticalScrollBar()->setValue(0);
    compactAt(8 + 36 + 1 + 70);
    ASSERT_LT(list().viewport()->height(), 82);
    model->selection.set(25);
    settle();
    EXPECT_EQ(list().scrollOffset(), 0);
}

TEST_F(FileSearchResultListTest, VisiblePageRowsFromTheViewport)
{
    const std::vector<std::pair<double, int>> cases{{0, 1}, {50, 1}, {51, 1}, {90, 2}, {402, 10}, {401, 9}};
    for (const auto& [height, rows] : cases) EXPECT_EQ(FileSearchResultList::visiblePageRows(height), rows) << height;
}

TEST_F(FileSearchResultListTest, ClicksOpenRevealSelectAndGoToTheFolder)
{
    showFiles(5);
    compactAt(300);
    FileResultRow* row = list().fileRowWidget(2);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, Qt::ControlModifier, QPoint(40, 20));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
    model->inFileDialog = true;
    settle();
    QTest::mouseClick(list().fileRowWidget(3), Qt::LeftButton, {}, QPoint(40, 20));
    const QString two = QStringLiteral("/n/report2"), three = QStringLiteral("/n/report3");
    EXPECT_EQ(actions,
              (std::vector<Recorded>{
                  {two, FileAction::Case::reveal}, {two, FileAction::Case::open}, {three, FileAction::Case::goToFolder}}));
    EXPECT_EQ(model->selection.value(), 3);

    // Expanded: one click selects, a double click opens.
    actions.clear();
    model->inFileDialog = false;
    expand();
    layOut(1000, 500);
    QTest::mouseClick(list().fileRowWidget(1), Qt::LeftButton, {}, QPoint(40, 10));
    settle();
    EXPECT_EQ(model->selection.value(), 1);
    EXPECT_TRUE(actions.empty());
    QTest::mouseDClick(list().fileRowWidget(4), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(actions, (std::vector<Recorded>{{QStringLiteral("/n/report4"), FileAction::Case::open}}));
    EXPECT_EQ(model->selection.value(), 4);
}

TEST_F(FileSearchResultListTest, SortColumnsAlternateFromTheirFirstOrder)
{
    expand();
    showFiles(3);
    layOut(1000, 500);
    const auto column = [&](const QString& title) {
        for (FileSearchSortColumn* c : area().listHeaders()->shownColumns())
            if (c->text() == title) return c;
        return static_cast<FileSearchSortColumn*>(nullptr);
    };
    ASSERT_EQ(area().listHeaders()->shownColumns().size(), 4u);
    const auto click = [&](const QString& title) {
        QTest::mouseClick(column(title), Qt::LeftButton);
        settle();
        return model->panelOptions().order;
    };
    EXPECT_EQ(click(QStringLiteral("名称")), FileSearchOrder::nameAscending);
    EXPECT_EQ(column(QStringLiteral("名称"))->chevron(), QStringLiteral("chevron.up"));
    EXPECT_EQ(click(QStringLiteral("名称")), FileSearchOrder::nameDescending);
    EXPECT_EQ(column(QStringLiteral("名称"))->chevron(), QStringLiteral("chevron.down"));
    EXPECT_EQ(click(QStringLiteral("修改时间")), FileSearchOrder::newest);
    EXPECT_EQ(column(QStringLiteral("修改时间"))->chevron(), QStringLiteral("chevron.down"));
    EXPECT_TRUE(column(QStringLiteral("名称"))->chevron().isEmpty());
    EXPECT_EQ(click(QStringLiteral("修改时间")), FileSearchOrder::oldest);
    EXPECT_EQ(column(QStringLiteral("大小"))->toolTip(), QStringLiteral("按“大小”排序"));
}

TEST_F(FileSearchResultListTest, RowWidgetsAreMadeOnlyNearTheViewportAndReused)
{
    expand();
    showFiles(60);
    for (int pageNumber = 1; pageNumber < 5; ++pageNumber) {
        model->loadMore();
        answerNames(numbered(QStringLiteral("report"), 60 * (pageNumber + 1)));
    }
    layOut(1000, 600);
    ASSERT_EQ(model->rows().size(), 300u);
    const int live = list().liveWidgetCount();
    EXPECT_LT(live, 30);
    for (int i = 0; i < 300; i += 7) {
        model->selection.set(i);
        settle();
        EXPECT_TRUE(list().fileRowWidget(i)) << i;
    }
    EXPECT_LT(list().madeWidgetCount(), 60);
    // A row in view keeps its widget across an update of the list.
    QWidget* before = list().widgetForRow(model->selection.value());
    list().refresh();
    EXPECT_EQ(list().widgetForRow(model->selection.value()), before);
}
