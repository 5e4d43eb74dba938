#include "FileSearchViewFixture.h"

#include "FileSearch/Panel/FileSearchCard.h"
#include "FileSearch/Panel/FileSearchIndexingSpinner.h"
#include "Shared/UI/SearchField.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace {

using P = ScopePicker::Presentation;

std::shared_ptr<const FileSearchFolder> viewFolderAt(const QString& path)
{
    return std::make_shared<const FileSearchFolder>(path);
}

}  // namespace

// The input row's width decides the scope picker's labels, and with them the placeholder.
TEST_F(FileSearchViewTest, TheInputRowFollowsItsWidth)
{
    struct Case {
        bool expanded;
        double width;
        P presentation;
    };
    for (const Case& c : std::vector<Case>{{true, 469.9, P::icons},
                                           {true, 470, P::shortTitles},
                                           {true, 589.9, P::shortTitles},
                                           {true, 590, P::fullTitles},
                                           {false, 399.9, P::icons},
                                           {false, 400, P::shortTitles},
                                           {false, 900, P::shortTitles}})
        EXPECT_EQ(FileSearchView::scopePresentation(c.expanded, c.width), c.presentation) << c.expanded << " " << c.width;

    // On the real view: an expanded row of 469 shows icons and the short placeholder; 470 the short
    // titles and the full one; 590 full titles.
    expand();
    struct Shown {
        int rowWidth;
        P presentation;
        QString placeholder;
    };
    for (const Shown& s : std::vector<Shown>{{469, P::icons, QStringLiteral("搜索")},
                                             {470, P::shortTitles, QStringLiteral("搜索文件或系统功能")},
                                             {589, P::shortTitles, QStringLiteral("搜索文件或系统功能")},
                                             {590, P::fullTitles, QStringLiteral("搜索文件或系统功能")}}) {
        layOut(viewWidthFor(s.rowWidth));
        ASSERT_EQ(view->inputRow()->width(), s.rowWidth);
        EXPECT_EQ(view->scopePicker()->presentation(), s.presentation) << s.rowWidth;
        EXPECT_EQ(view->searchField()->placeholderText(), s.placeholder) << s.rowWidth;
        EXPECT_TRUE(view->toolsDivider()->isVisibleTo(view.get()));
        EXPECT_TRUE(view->sortButton()->isVisibleTo(view.get()));
    }

    // In the system scope: no tools, and the placeholder is never shortened.
    model->setScope(FileSearchScope::system);
    layOut(viewWidthFor(400));
    EXPECT_EQ(view->scopePicker()->presentation(), P::icons);
    EXPECT_FALSE(view->toolsDivider()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->sortButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("试试“耳机连不上”"));

    // Compact below 400: icons, the full placeholder, never the tools.
    model->setScope(FileSearchScope::files);
    model->toggleExpanded();
    layOut(viewWidthFor(380));
    EXPECT_EQ(view->scopePicker()->presentation(), P::icons);
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("搜索文件或系统功能"));
    EXPECT_FALSE(view->toolsDivider()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->filterToggle()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->panelToggle()->isVisibleTo(view.get()));
}

// Every placeholder rule, first match wins.
TEST_F(FileSearchViewTest, ThePlaceholderFollowsScopeFolderAndDialog)
{
    EXPECT_EQ(view->placeholder(), QStringLiteral("搜索文件或系统功能"));
    model->setSearchesContent(true);
    const std::vector<std::pair<FileSearchScope, QString>> scopes{
        {FileSearchScope::all, QStringLiteral("搜索文件、内容或系统功能")},
        {FileSearchScope::files, QStringLiteral("搜索文件或系统功能")},
        {FileSearchScope::contents, QStringLiteral("搜索文件里的文字")},
        {FileSearchScope::system, QStringLiteral("试试“耳机连不上”")}};
    for (const auto& [scope, text] : scopes) {
        model->setScope(scope);
        EXPECT_EQ(view->placeholder(), text) << scope.rawValue();
    }
    // Serving a file dialog: only the contents scope keeps its text.
    model->inFileDialog = true;
    model->setScope(FileSearchScope::files);
    EXPECT_EQ(view->placeholder(), QStringLiteral("查找要前往的位置"));
    model->setScope(FileSearchScope::contents);
    EXPECT_EQ(view->placeholder(), QStringLiteral("搜索文件里的文字"));
    model->inFileDialog = false;

    // Pinned folders on the home list.
    model->setScope(FileSearchScope::files);
    model->pins.folders.push_back(PinnedSearchFolder{QStringLiteral("/home/u/项目"), QStringLiteral("项目")});
    EXPECT_EQ(view->placeholder(), QStringLiteral("输入关键词"));

    // Inside a folder (the pinned list is not on show there).
    model->folder = viewFolderAt(QStringLiteral("/home/u/项目"));
    EXPECT_EQ(view->placeholder(), QStringLiteral("搜索此文件夹及子文件夹"));
    model->setScope(FileSearchScope::contents);
    EXPECT_EQ(view->placeholder(), QStringLiteral("搜索此文件夹里的正文"));
}

// One scope on offer: no picker, and Tab goes to the system.
TEST_F(FileSearchViewTest, OneScopeLeavesTabToTheSystem)
{
    model->folder = viewFolderAt(QStringLiteral("/Applications/x"));  // not indexed for contents: files only
    ASSERT_EQ(model->availableScopes().size(), 1u);
    layOut(600);
    EXPECT_FALSE(view->scopePicker()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->searchField()->coordinator().parent.onTab);

    model->folder = nullptr;
    settle();
    ASSERT_EQ(model->availableScopes().size(), 2u);
    EXPECT_TRUE(view->scopePicker()->isVisibleTo(view.get()));
    ASSERT_TRUE(view->searchField()->coordinator().parent.onTab);
    const FileSearchScope before = model->effectiveScope();
    QTest::keyClick(view->searchField(), Qt::Key_Tab);
    EXPECT_NE(model->effectiveScope(), before);
}

// Inside a folder: the folder line under the input row, the smaller radius, no spinner, and the
// path shown with a tilde while its tool tip holds the full path.
TEST_F(FileSearchViewTest, TheFolderLineAndTheBackButton)
{
    index.isIndexing().set(true);
    layOut(600);
    EXPECT_TRUE(view->indexingSpinner()->isVisibleTo(view.get()));
    EXPECT_DOUBLE_EQ(view->headerRadius(), 28);
    EXPECT_FALSE(view->folderLine()->isVisibleTo(view.get()));

    const QString path = QDir::homePath() + QStringLiteral("/Documents/<b>报告</b>");
    model->folder = viewFolderAt(path);
    layOut(600);
    EXPECT_FALSE(view->indexingSpinner()->isVisibleTo(view.get()));
    EXPECT_DOUBLE_EQ(view->headerRadius(), 16);
    EXPECT_DOUBLE_EQ(static_cast<FileSearchCard*>(view->headerBlock())->look().radius, 16);
    ASSERT_TRUE(view->folderLine()->isVisibleTo(view.get()));
    EXPECT_EQ(view->inputRow()->height(), 56);
    EXPECT_EQ(view->folderLine()->height(), 34);
    EXPECT_EQ(view->folderLine()->y(), 56);
    EXPECT_EQ(view->folderPathLabel()->toolTip(), path.toHtmlEscaped());  // the markup shows as typed
    EXPECT_EQ(FileSearchView::abbreviatingWithTilde(path), QStringLiteral("~/Documents/<b>报告</b>"));
    for (const auto& [in, out] : std::vector<std::pair<QString, QString>>{
             {QDir::homePath(), QStringLiteral("~")},
             {QStringLiteral("/"), QStringLiteral("/")},
             {QDir::homePath() + QStringLiteral("x/y"), QDir::homePath() + QStringLiteral("x/y")}})
        EXPECT_EQ(FileSearchView::abbreviatingWithTilde(in), out);

    // Back button: no return points → back to the last search, with Esc in the compact panel.
    FileSearchChipButton* back = view->backButton();
    EXPECT_EQ(back->content().title, QStringLiteral("返回上次搜索"));
    EXPECT_EQ(back->content().key, QStringLiteral("Esc"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("返回上次搜索  Esc"));
    // Entered from a pinned folder, with Quick Look open: no key.
    model->returnPoints.push_back({std::nullopt, QString(), FileSearchScope::files, LauncherRow::ID::project(path), 60});
    model->isPreviewing = true;
    settle();
    EXPECT_EQ(back->content().title, QStringLiteral("返回常用项目夹"));
    EXPECT_EQ(back->content().key, std::nullopt);
    EXPECT_EQ(back->toolTip(), QStringLiteral("返回常用项目夹"));
    model->isPreviewing = false;
    expand();
    layOut(700);
    EXPECT_EQ(back->content().key, std::nullopt);
    EXPECT_EQ(view->inputRow()->height(), 54);
    EXPECT_EQ(view->folderLine()->height(), 34);

    // Clicking it leaves the folder.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_FALSE(model->folder.value());
}

// The filter toggle is active while filters are set, even hidden; the panel toggle's dot only in
// the compact panel with filters.
TEST_F(FileSearchViewTest, FilterToggleAndPanelToggle)
{
    expand();
    layOut(700);
    model->setShowsPanelFilters(false);
    settle();
    auto toolActive = [](StyledButton* b) { return std::get<SearchPanelToolStyle>(b->buttonStyle()).active; };
    EXPECT_FALSE(toolActive(view->filterToggle()));
    EXPECT_EQ(view->filterToggle()->accessibleName(), QStringLiteral("显示筛选"));

    FileSearchOptions options = model->panelOptions();
    options.modified = FileSearchModified::week;
    model->setPanelOptions(options);
    settle();
    ASSERT_TRUE(model->hasPanelFilters());
    EXPECT_TRUE(toolActive(view->filterToggle()));
    EXPECT_EQ(view->filterToggle()->property("accessibilityValue").toString(), QStringLiteral("筛选已启用"));
    EXPECT_FALSE(view->panelToggleDot()->isVisibleTo(view.get()));
    EXPECT_EQ(view->panelToggle()->toolTip(), QStringLiteral("收起搜索面板  Ctrl+E"));

    const int token = model->focusToken.value();
    QTest::mouseClick(view->filterToggle(), Qt::LeftButton);
    EXPECT_TRUE(model->showsPanelFilters());
    EXPECT_EQ(model->focusToken.value(), token + 1);
    settle();
    EXPECT_EQ(view->filterToggle()->accessibleName(), QStringLiteral("隐藏筛选"));

    QTest::mouseClick(view->panelToggle(), Qt::LeftButton);
    EXPECT_FALSE(model->isExpanded());
    layOut(600);
    EXPECT_TRUE(view->panelToggleDot()->isVisibleTo(view.get()));
    EXPECT_EQ(view->panelToggle()->toolTip(), QStringLiteral("展开搜索面板  Ctrl+E"));
    options.modified = FileSearchModified::any;
    model->setPanelOptions(options);
    settle();
    EXPECT_FALSE(view->panelToggleDot()->isVisibleTo(view.get()));
}

// The sort menu lists the nine orders with the current one checked, and choosing one sets it.
TEST_F(FileSearchViewTest, TheSortMenu)
{
    FileSearchOptions options = model->panelOptions();
    options.order = FileSearchOrder::newest;
    model->setPanelOptions(options);
    std::unique_ptr<QMenu> menu = view->makeSortMenu();
    QStringList titles;
    QString checked;
    QAction* largest = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        titles.append(action->text());
        if (action->isChecked()) checked = action->text();
        if (action->data().toInt() == int(FileSearchOrder::largest)) largest = action;
    }
    EXPECT_EQ(titles.size(), 9);
    EXPECT_EQ(checked, FileSearchOrder(FileSearchOrder::newest).title());
    ASSERT_TRUE(largest);
    largest->trigger();
    EXPECT_EQ(model->panelOptions().order, FileSearchOrder(FileSearchOrder::largest));
    settle();
    EXPECT_EQ(view->sortButton()->property("accessibilityValue").toString(), FileSearchOrder(FileSearchOrder::largest).title());
}

// The field's keys: arrows move, Return opens (reveals with Command; Control-Return never reaches the
// field's submit, the panel's key monitor takes it), Esc cancels.
TEST_F(FileSearchViewTest, TheSearchFieldsKeys)
{
    layOut(600);
    QTest::keyClicks(view->searchField(), QStringLiteral("report"));
    EXPECT_EQ(model->query(), QStringLiteral("report"));
    answerNames({QStringLiteral("/n/report1"), QStringLiteral("/n/report2")});
    settle();
    const int before = model->selection.value();
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(model->selection.value(), before + 1);

    std::vector<FileAction::Case> performed;
    model->onAction = [&](const FileSearchResult&, const FileAction& action) { performed.push_back(action.value()); };
    int closes = 0;
    model->onClose = [&] { ++closes; };
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    QTest::keyClick(view->searchField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(performed, (std::vector<FileAction::Case>{FileAction::Case::open, FileAction::Case::reveal}));
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

// Compact: no panel background, border, grip or shadow; the header is a floating card; the strip
// takes clicks only while it is fully shown and staying.
TEST_F(FileSearchViewTest, TheCompactFrameAndTheFadingStrip)
{
    model->compactPresentation = CompactSearchPresentation{{44, 0}, {44, 0}, 1};
    layOut(600, 300);
    EXPECT_FALSE(view->resizeGrip()->isVisibleTo(view.get()));
    const FileSearchCard::Look header = static_cast<FileSearchCard*>(view->headerBlock())->look();
    EXPECT_TRUE(header.background);
    EXPECT_DOUBLE_EQ(header.borderOpacity, 0.10);
    EXPECT_DOUBLE_EQ(header.shadowOpacity, 0.25);
    // Nothing of the panel frame is drawn outside the header: the corner pixel stays clear.
    const QImage compactImage = view->grab().toImage();
    EXPECT_EQ(qAlpha(compactImage.pixel(compactImage.width() - 14, compactImage.height() - 14)), 0);

    QWidget* strip = view->fileTypeStripSlot();
    ASSERT_TRUE(strip->isVisibleTo(view.get()));
    EXPECT_EQ(strip->height(), 44);
    EXPECT_FALSE(view->compactResultSlot()->isVisibleTo(view.get()));
    struct Case {
        CompactSearchPresentation presentation;
        bool takesClicks;
    };
    for (const Case& c : std::vector<Case>{{{{44, 0}, {44, 0}, 1}, true},
                                           {{{44, 0}, {44, 0}, 0.5}, false},
                                           {{{44, 0}, {0, 0}, 1}, false},
                                           {{{20, 0}, {44, 0}, 0.99}, false}}) {
        model->compactPresentation = c.presentation;
        settle();
        EXPECT_EQ(!strip->testAttribute(Qt::WA_TransparentForMouseEvents), c.takesClicks) << c.presentation.fileTypesOpacity;
        EXPECT_EQ(strip->height(), int(c.presentation.visible.fileTypes));
    }
    model->compactPresentation = CompactSearchPresentation{{0, 120}, {0, 120}, 0};
    settle();
    EXPECT_FALSE(strip->isVisibleTo(view.get()));
    EXPECT_EQ(view->compactResultSlot()->height(), 120);

    // Expanded: the frame, its grip in the bottom-right corner, a flat header.
    expand();
    layOut(700, 500);
    EXPECT_TRUE(view->resizeGrip()->isVisibleTo(view.get()));
    EXPECT_EQ(view->resizeGrip()->geometry(), QRect(700 - 12 - 16, 500 - 12 - 16, 16, 16));
    EXPECT_FALSE(static_cast<FileSearchCard*>(view->headerBlock())->look().background);
    const QImage expandedImage = view->grab().toImage();
    EXPECT_GT(qAlpha(expandedImage.pixel(expandedImage.width() / 2, expandedImage.height() - 20)), 0);
}

// The file search view records its row buttons when not running from the bundle (tests).
TEST_F(FileSearchViewTest, RecordsButtonFramesOutsideTheBundle) { EXPECT_TRUE(FileSearchView::recordsButtonFrames()); }
