#include "FileSearchViewFixture.h"

#include "FileSearch/Panel/FileSearchFooterContentStatus.h"
#include "FileSearch/Panel/FileSearchResultFooter.h"
#include "Shared/UI/ActivitySpinner.h"

#include <QLabel>
#include <QTest>

namespace {

using Density = FileSearchView::FooterDensity;

QStringList chipTitles(const FileSearchResultFooter& bar)
{
    QStringList out;
    for (FileSearchChipButton* chip : bar.shownChips())
        out.append(chip->content().title + (chip->content().showTitle ? QString() : QStringLiteral("(symbol)"))
                   + (chip->content().showKey && chip->content().key ? QStringLiteral("+key") : QString()));
    return out;
}

FileSearchResult folderResult(const QString& path)
{
    FileSearchResult result;
    result.path = path;
    result.name = path.mid(path.lastIndexOf(u'/') + 1);
    result.isDirectory = true;
    result.canSearchInside = true;
    return result;
}

}  // namespace

class FileSearchFooterTest : public FileSearchViewTest {
protected:
    FileSearchAdaptiveFooter& footer() { return *view->expandedFooter(); }
    FileSearchResultFooter& bar(Density density) { return *footer().bar(density); }
    void showRows(const QStringList& paths)
    {
        type(QStringLiteral("x"));
        answerNames(paths);
        settle();
    }
};

// The chips and hints follow the selected row at each density; help texts keep their keys.
TEST_F(FileSearchFooterTest, ChipsAndHintsByRowAndDensity)
{
    view->operations.canShowResultMenu = [] { return true; };
    // A plain file selected.
    showRows({QStringLiteral("/n/a.txt")});
    EXPECT_EQ(chipTitles(bar(Density::full)), (QStringList{QStringLiteral("更多操作"), QStringLiteral("快速查看+key")}));
    EXPECT_EQ(bar(Density::full).shownHints(),
              (QStringList{QStringLiteral("Enter 打开"), QStringLiteral("Ctrl+Enter 在访达中显示"),
                           QStringLiteral("Tab 切换范围"), QStringLiteral("Esc 关闭")}));
    EXPECT_EQ(chipTitles(bar(Density::condensed)), (QStringList{QStringLiteral("更多操作(symbol)"), QStringLiteral("快速查看")}));
    EXPECT_EQ(bar(Density::condensed).shownHints(), QStringList{QStringLiteral("Enter 打开")});
    EXPECT_EQ(chipTitles(bar(Density::minimal)),
              (QStringList{QStringLiteral("更多操作(symbol)"), QStringLiteral("快速查看(symbol)")}));
    EXPECT_EQ(bar(Density::minimal).shownHints(), QStringList{});
    for (Density d : {Density::full, Density::condensed, Density::minimal})
        EXPECT_EQ(bar(d).shownChips().front()->toolTip(), QStringLiteral("更多操作  Ctrl+O / ⌘O"));

    // With Quick Look open the chip closes the preview.
    model->isPreviewing = true;
    settle();
    EXPECT_EQ(bar(Density::full).shownChips().back()->content().title, QStringLiteral("关闭预览"));
    EXPECT_EQ(bar(Density::full).shownChips().back()->content().symbol, QStringLiteral("eye.slash"));
    model->isPreviewing = false;

    // A folder that can be searched inside: search here and Quick Look, no Control-Return hint.
    type(QStringLiteral("y"));
    index.searches.back().answer(FileNameSearch::Page{{folderResult(QStringLiteral("/n/目录"))}, std::nullopt});
    settle();
    EXPECT_EQ(chipTitles(bar(Density::full)),
              (QStringList{QStringLiteral("更多操作"), QStringLiteral("在此搜索+key"), QStringLiteral("快速查看+key")}));
    EXPECT_FALSE(bar(Density::full).shownHints().contains(QStringLiteral("Ctrl+Enter 在访达中显示")));
    EXPECT_EQ(bar(Density::full).shownChips()[1]->toolTip(), QStringLiteral("在此搜索  ⌘F"));
    QTest::mouseClick(bar(Density::full).shownChips()[1], Qt::LeftButton);
    ASSERT_TRUE(model->folder.value());
    EXPECT_EQ(model->folder.value()->path(), QStringLiteral("/n/目录"));
    ASSERT_EQ(model->returnPoints.size(), 1u);
    EXPECT_EQ(model->returnPoints.back().selection, LauncherRow::ID::file(QStringLiteral("/n/目录")));
}

// A selected pinned folder gets the unpin chip; unpinning drops it from the list at once.
TEST_F(FileSearchFooterTest, UnpinningAPinnedFolder)
{
    model->pins.folders = {{QStringLiteral("/home/u/甲"), QStringLiteral("甲")},
                           {QStringLiteral("/home/u/乙"), QStringLiteral("乙")}};
    model->merge(true);
    settle();
    ASSERT_EQ(shownFiles(), (QStringList{QStringLiteral("project:/home/u/甲"), QStringLiteral("project:/home/u/乙")}));
    EXPECT_EQ(chipTitles(bar(Density::full)), (QStringList{QStringLiteral("更多操作"), QStringLiteral("取消固定")}));
    EXPECT_EQ(bar(Density::full).shownHints().front(), QStringLiteral("Enter 在此搜索"));
    QTest::mouseClick(bar(Density::full).shownChips().back(), Qt::LeftButton);
    EXPECT_EQ(shownFiles(), QStringList{QStringLiteral("project:/home/u/乙")});

    // No rows: no Return hint, the content status still there.
    model->pins.folders.clear();
    model->merge(true);
    settle();
    EXPECT_EQ(bar(Density::full).shownHints(), (QStringList{QStringLiteral("Tab 切换范围"), QStringLiteral("Esc 关闭")}));
    model->inFileDialog = true;
    showRows({QStringLiteral("/n/a.txt")});
    EXPECT_EQ(bar(Density::condensed).shownHints(), QStringList{QStringLiteral("Enter 前往文件夹")});
}

// The richest bar that fits is shown; none fitting shows the minimal one.
TEST_F(FileSearchFooterTest, TheDensityFallsBackByWidth)
{
    view->operations.canShowResultMenu = [] { return true; };
    expand();
    showRows({QStringLiteral("/n/a.txt"), QStringLiteral("/n/b.txt")});
    const int full = bar(Density::full).sizeHint().width();
    const int condensed = bar(Density::condensed).sizeHint().width();
    const int minimal = bar(Density::minimal).sizeHint().width();
    ASSERT_GT(full, condensed);
    ASSERT_GT(condensed, minimal);
    for (const auto& [width, shown] : std::vector<std::pair<int, Density>>{{full, Density::full},
                                                                           {full - 1, Density::condensed},
                                                                           {condensed, Density::condensed},
                                                                           {condensed - 1, Density::minimal},
                                                                           {minimal - 1, Density::minimal},
                                                                           {10, Density::minimal}}) {
        footer().resize(width, 36);
        footer().refresh();
        ASSERT_TRUE(footer().shownBar());
        EXPECT_EQ(footer().shownBar()->density(), shown) << width;
    }
}

// The count and load more: titles by paging state, the spinner and the disabled chip while a
// search runs, and a load that re-checks the model.
TEST_F(FileSearchFooterTest, PageControls)
{
    expand();
    QStringList sixtyOne;
    for (int i = 0; i <= 60; ++i) sixtyOne.append(QStringLiteral("/n/f%1").arg(i));
    showRows(sixtyOne);
    ASSERT_TRUE(model->hasMoreResults());
    FileSearchPageControls& pages = *bar(Density::full).pageControls();
    const int rows = int(model->rows().size());
    EXPECT_EQ(pages.countLabel()->text(), QStringLiteral("已显示 %1 项").arg(rows));
    EXPECT_TRUE(pages.loadMoreButton()->isVisibleTo(&pages));
    EXPECT_TRUE(pages.loadMoreButton()->isEnabled());
    EXPECT_FALSE(pages.spinner()->isVisibleTo(&pages));
    EXPECT_FALSE(bar(Density::minimal).pageControls()->loadMoreButton()->content().showTitle);

    const int token = model->focusToken.value();
    const std::size_t searches = index.searches.size();
    QTest::mouseClick(pages.loadMoreButton(), Qt::LeftButton);
    EXPECT_EQ(index.searches.size(), searches + 1);
    EXPECT_EQ(index.searches.back().limit, 121);
    EXPECT_EQ(model->focusToken.value(), token + 1);
    settle();
    EXPECT_TRUE(pages.spinner()->isVisibleTo(&pages));
    EXPECT_FALSE(pages.loadMoreButton()->isEnabled());
    pages.loadMore();  // while the search runs: nothing
    EXPECT_EQ(index.searches.size(), searches + 1);

    answerNames(sixtyOne.mid(0, 30));
    settle();
    EXPECT_FALSE(model->hasMoreResults());
    EXPECT_EQ(pages.countLabel()->text(), QStringLiteral("%1 项结果").arg(30));
    EXPECT_FALSE(pages.loadMoreButton()->isVisibleTo(&pages));
    pages.loadMore();  // after the last page: nothing
    EXPECT_EQ(index.searches.size(), searches + 1);

    // The compact footer has no paging.
    model->toggleExpanded();
    settle();
    EXPECT_FALSE(bar(Density::full).pageControls()->isVisibleTo(&bar(Density::full)));
}

// The content status at the right end of the footer.
TEST_F(FileSearchFooterTest, TheContentStatus)
{
    struct Case {
        FileSearchFooterContentStatus::State state;
        int pending;
        bool spinner, text;
        QStringList hints;
    };
    const QString tab = QStringLiteral("Tab 切换范围");
    for (const Case& c :
         std::vector<Case>{{{true, true, true, true, false}, 3, true, true, {}},
                           {{true, false, true, true, false}, 3, true, false, {}},
                           {{false, true, true, true, false}, 3, false, false, {tab, QStringLiteral("Esc 收起")}},
                           {{true, true, false, false, false}, 0, false, false, {QStringLiteral("Esc 关闭")}},
                           {{true, true, true, false, true}, 0, false, false, {tab}},  // compact in a folder: no Esc
                           {{true, true, true, true, true}, 0, false, false, {tab, QStringLiteral("Esc 收起")}},
                           {{true, false, true, true, false}, 0, false, false, {}}}) {
        content.pendingCount().set(c.pending);
        FileSearchFooterContentStatus status(content);
        status.setState(c.state);
        EXPECT_EQ(status.showsSpinner(), c.spinner);
        EXPECT_EQ(status.showsReadingText(), c.text);
        EXPECT_EQ(status.hints(), c.hints) << c.state.detailed << c.state.isExpanded << c.state.inFolder;
    }
}
