#include "FileSearchModelFixture.h"

#include "FileSearch/Places/OpenHistory.h"

#include <QDateTime>

#include <chrono>

using Status = FileNameSearch::DirectoryStatus;

TEST_F(FileSearchModelTest, TypingOnKeepsTheFileRowsUntilThePageComesOrTheyGoStale)
{
    type(QStringLiteral("rep"));
    answerNames({QStringLiteral("/a/rep1"), QStringLiteral("/a/rep2")});
    ASSERT_EQ(shown(), (QStringList{QStringLiteral("/a/rep1"), QStringLiteral("/a/rep2")}));

    // The next keystroke leaves the old rows up while the new page is searched.
    type(QStringLiteral("repo"));
    EXPECT_EQ(shown().size(), 2);
    EXPECT_TRUE(model->waitingForNames());
    advance(0.099);
    EXPECT_EQ(shown().size(), 2);
    answerNames({QStringLiteral("/a/repo")});
    EXPECT_EQ(shown(), QStringList{QStringLiteral("/a/repo")});
    advance(1);  // the stale clear was dropped with the page
    EXPECT_EQ(shown(), QStringList{QStringLiteral("/a/repo")});

    // A page slower than 100 ms: the list is rebuilt from what belongs to the new query, which is
    // nothing yet (the names of the old query are not shown).
    type(QStringLiteral("repor"));
    advance(0.099);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("/a/repo")});
    advance(0.001);
    EXPECT_TRUE(shown().isEmpty());
    answerNames({QStringLiteral("/a/report")});
    EXPECT_EQ(shown(), QStringList{QStringLiteral("/a/report")});
}

TEST_F(FileSearchModelTest, AnIndexThatAnswersAtOnceReplacesTheRowsAtOnce)
{
    index.answersAtOnce = [](const FakeFileIndex::Search& search) {
        return std::optional(page({QStringLiteral("/x/") + search.text()}));
    };
    type(QStringLiteral("ab"));
    type(QStringLiteral("abc"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("/x/abc")});
    EXPECT_FALSE(model->activeNameSearch());
    EXPECT_EQ(sim->clock().pending(), 0u);  // no stale clear waits
}

TEST_F(FileSearchModelTest, AQueryWithFeatureRowsRebuildsTheListAtOnce)
{
    type(QStringLiteral("蓝"));
    answerNames({QStringLiteral("/a/蓝")});
    ASSERT_TRUE(shown().contains(QStringLiteral("/a/蓝")));

    type(QStringLiteral("蓝牙"));
    ASSERT_FALSE(model->featureResults().empty());
    EXPECT_TRUE(shownFiles().isEmpty());  // the old query's file rows are gone at once
    EXPECT_EQ(featureRows(), int(model->featureResults().size()));
    EXPECT_TRUE(shown().contains(QStringLiteral("feature:蓝牙")));
}

TEST_F(FileSearchModelTest, ALatePageOfAnOlderSearchChangesNothing)
{
    type(QStringLiteral("a"));
    type(QStringLiteral("ab"));
    ASSERT_EQ(index.searches.size(), 2u);
    const FakeFileIndex::Search older = index.searches[0];
    const FakeFileIndex::Search newer = index.searches[1];
    EXPECT_TRUE(older.cancelled());
    EXPECT_FALSE(newer.cancelled());

    // The older page racing its cancellation, before the newer one came back.
    older.deliver(page({QStringLiteral("/old")}, Status::unavailable));
    EXPECT_EQ(model->directoryStatus(), std::nullopt);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(model->activeNameSearch());
    EXPECT_TRUE(model->waitingForNames());

    newer.answer(page({QStringLiteral("/new")}, Status::partial));
    EXPECT_EQ(model->directoryStatus(), Status::partial);

    // And after the newer one was accepted.
    older.deliver(page({QStringLiteral("/old")}, Status::unavailable));
    EXPECT_EQ(model->directoryStatus(), Status::partial);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("/new")});
    EXPECT_FALSE(model->activeNameSearch());
}

TEST_F(FileSearchModelTest, ALateContentAnswerOfAnOlderSearchChangesNothing)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("report"));
    advance(0.08);
    ASSERT_EQ(content.searches.size(), 1u);
    const FakeContentIndex::Search older = content.searches[0];
    EXPECT_EQ(older.limit, FileSearchModel::compactContentLimit);

    type(QStringLiteral("reports"));
    EXPECT_TRUE(older.isCancelled());
    EXPECT_TRUE(model->searchingContent());
    older.deliver(hits({QStringLiteral("/old.txt")}));
    EXPECT_TRUE(model->searchingContent());
    EXPECT_TRUE(model->contentResults().empty());

    answerContent({QStringLiteral("/new.txt")});
    EXPECT_FALSE(model->searchingContent());
    older.deliver(hits({QStringLiteral("/old.txt")}));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("~/new.txt")});
    EXPECT_EQ(model->contentResultsQuery(), QStringLiteral("reports"));
}

TEST_F(FileSearchModelTest, TheContentSearchWaitsItsDelayAndEachKeystrokeReplacesIt)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("repo"));
    advance(0.079);
    type(QStringLiteral("repor"));
    advance(0.079);
    EXPECT_TRUE(content.searches.empty());
    EXPECT_TRUE(model->searchingContent());
    advance(0.001);
    ASSERT_EQ(content.searches.size(), 1u);
    EXPECT_EQ(content.searches[0].text, QStringLiteral("repor"));

    // Text too short for the contents: nothing is scheduled and the old hits go.
    answerContent({QStringLiteral("/r.txt")});
    ASSERT_EQ(shown(), QStringList{QStringLiteral("~/r.txt")});
    type(QStringLiteral("re"));
    EXPECT_FALSE(model->searchingContent());
    advance(1);
    EXPECT_EQ(content.searches.size(), 1u);
    EXPECT_TRUE(model->contentResults().empty());
}

TEST_F(FileSearchModelTest, ABlankQueryListsThePinnedFoldersOrNoFiles)
{
    type(QString());
    EXPECT_TRUE(shownFiles().isEmpty());

    model->pins.folders = {{QStringLiteral("/p/one"), QStringLiteral("one")}, {QStringLiteral("/p/two"), QStringLiteral("two")}};
    type(QStringLiteral("  "));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("project:/p/one"), QStringLiteral("project:/p/two")}));
    EXPECT_FALSE(model->hasMoreResults());

    // Also in the paged panel.
    model->toggleExpanded();
    type(QString());
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("project:/p/one"), QStringLiteral("project:/p/two")}));
    EXPECT_FALSE(model->hasMoreResults());
}

TEST_F(FileSearchModelTest, ABlankQueryInAFileDialogListsTheDialogFoldersAndSearchesNothing)
{
    model->inFileDialog = true;
    model->dialogFolderRows = {
        LauncherRow::dialogFolder({QStringLiteral("/d/f"), QStringLiteral("f")}, DialogFolderSource::finder),
        LauncherRow::finderWindow(7, QStringLiteral("w"))};
    model->pins.folders = {{QStringLiteral("/p/one"), QStringLiteral("one")}};
    const std::size_t before = index.searches.size();
    type(QString());
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("dialog:/d/f"), QStringLiteral("window:7")}));
    EXPECT_EQ(index.searches.size(), before);
    EXPECT_FALSE(model->activeNameSearch());
}

TEST_F(FileSearchModelTest, CompactScopeAllMergesNamesAndContentHits)
{
    struct Case {
        const char* name;
        QStringList names;
        QStringList contents;
        QStringList expected;  // after the feature rows
    };
    const QStringList ten = numbered(QStringLiteral("n"), 10);
    const QStringList six = numbered(QStringLiteral("n"), 6);
    const Case cases[] = {
        {"one new hit among ten names",
         ten,
         {ten[1], QStringLiteral("/c/new"), ten[8]},
         six + QStringList{QStringLiteral("~/c/new"), QStringLiteral("~") + ten[8]}},
        {"every hit among the names", ten, {ten[0], ten[9]}, ten},
        {"six names and two new hits",
         six,
         {QStringLiteral("/c/1"), QStringLiteral("/c/2")},
         six + QStringList{QStringLiteral("~/c/1"), QStringLiteral("~/c/2")}},
    };
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(QStringLiteral("report"));
        answerNames(c.names);
        answerContent(c.contents);
        EXPECT_EQ(shownFiles(), c.expected);
        EXPECT_EQ(featureRows(), int(model->featureResults().size()));
        EXPECT_FALSE(model->hasMoreResults());
    }
}

TEST_F(FileSearchModelTest, EachScopeShowsOnlyItsOwnSources)
{
    index.answersAtOnce = [](const FakeFileIndex::Search&) { return std::optional(page({QStringLiteral("/n/蓝牙.txt")})); };
    content.answersAtOnce = [](const FakeContentIndex::Search&) { return std::optional(hits({QStringLiteral("/c/蓝牙.md")})); };
    model->setSearchesContent(true);
    for (const bool panel : {false, true}) {
        if (panel) model->toggleExpanded();
        for (const FileSearchScope scope : {FileSearchScope::files, FileSearchScope::contents, FileSearchScope::system}) {
            SCOPED_TRACE(testing::Message() << "panel " << panel << " scope " << scope.rawValue());
            model->setScope(scope);
            type(QStringLiteral("蓝牙"));
            advance(0.08);
            const QStringList rows = shown();
            ASSERT_FALSE(rows.isEmpty());
            for (const QString& row : rows) {
                const bool feature = row.startsWith(QStringLiteral("feature:"));
                const bool hit = row.startsWith(u'~');
                const bool belongs = scope == FileSearchScope::files ? !hit : scope == FileSearchScope::contents ? hit : feature;
                EXPECT_TRUE(belongs) << row.toStdString();
            }
            EXPECT_EQ(rows.contains(QStringLiteral("/n/蓝牙.txt")), scope == FileSearchScope::files);
        }
    }
}

TEST_F(FileSearchModelTest, ThePanelPagesItsResults)
{
    model->toggleExpanded();
    type(QStringLiteral("report"));
    ASSERT_EQ(index.searches.back().limit, 61);
    const QStringList names = numbered(QStringLiteral("r"), 61);
    answerNames(names);
    EXPECT_EQ(shown().size(), 60);
    EXPECT_EQ(shown().last(), names[59]);
    EXPECT_TRUE(model->hasMoreResults());

    model->loadMore();
    EXPECT_EQ(model->pageLimit(), 120);
    EXPECT_EQ(index.searches.back().limit, 121);
    answerNames(names);
    EXPECT_EQ(shown().size(), 61);
    EXPECT_FALSE(model->hasMoreResults());

    // A new query starts from the first page again.
    type(QStringLiteral("reports"));
    EXPECT_EQ(model->pageLimit(), 60);
    EXPECT_EQ(index.searches.back().limit, 61);
}

TEST_F(FileSearchModelTest, ASortedPanelSortsNamesAndNewHitsTogether)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    model->toggleExpanded();
    FileSearchOptions options;
    options.order = FileSearchOrder::nameAscending;
    model->setPanelOptions(options);
    type(QStringLiteral("report"));
    answerNames({QStringLiteral("/n/c"), QStringLiteral("/n/a")});
    answerContent({QStringLiteral("/n/a"), QStringLiteral("/c/b")});
    EXPECT_EQ(shownFiles(), (QStringList{QStringLiteral("/n/a"), QStringLiteral("~/c/b"), QStringLiteral("/n/c")}));
    EXPECT_EQ(model->contentStart(), std::nullopt);  // only in the relevance order

    // The page holds 60 of the combined results: 40 names and 21 new hits make 61.
    type(QStringLiteral("reports"));
    answerNames(numbered(QStringLiteral("a"), 40));
    answerContent(numbered(QStringLiteral("b"), 21));
    EXPECT_EQ(shownFiles().size(), 60);
    EXPECT_TRUE(model->hasMoreResults());
}

TEST_F(FileSearchModelTest, ContentHitsRankByOpenHistoryThenPosition)
{
    OpenHistory history(nullptr);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(sim->clock().wallNow().time_since_epoch()).count(), Qt::UTC);
    history.record(QStringLiteral("/c/d"), now.addDays(-30));
    history.record(QStringLiteral("/c/d"), now.addDays(-30));  // boost 6, not recent
    model->history = &history;
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::contents);
    const std::size_t searched = index.searches.size();
    type(QStringLiteral("report"));
    answerContent({QStringLiteral("/c/a"), QStringLiteral("/c/b"), QStringLiteral("/c/c"), QStringLiteral("/c/d")});
    const std::vector<FileSearchResult>& results = model->contentResults();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].path, QStringLiteral("/c/d"));
    EXPECT_DOUBLE_EQ(results[0].score, 5.97);
    EXPECT_EQ(results[1].path, QStringLiteral("/c/a"));
    EXPECT_DOUBLE_EQ(results[1].score, 0);
    EXPECT_EQ(results[3].path, QStringLiteral("/c/c"));
    EXPECT_EQ(results[3].name, QStringLiteral("c"));
    EXPECT_EQ(results[3].nameRank, FileSearchResult::NameRank::partial);
    EXPECT_EQ(results[3].snippet, QStringLiteral("…/c/c"));
    EXPECT_EQ(index.searches.size(), searched);  // the contents scope searches no names
}

TEST_F(FileSearchModelTest, TheNameSearchGetsTheRankingAndTheScope)
{
    OpenHistory history(nullptr);
    history.record(QStringLiteral("/n/a"), QDateTime::currentDateTimeUtc().addYears(-1));
    model->history = &history;
    model->finderFolder = FinderSearchFolder{QStringLiteral("/home/u/docs"), QStringLiteral("docs"), std::nullopt};
    type(QStringLiteral("report"));
    const FakeFileIndex::Search& first = index.searches.back();
    EXPECT_EQ(first.text(), QStringLiteral("report"));
    EXPECT_EQ(first.limit, FileSearchModel::compactNameLimit);
    EXPECT_EQ(first.boosts.value(QStringLiteral("/n/a")), 3);
    EXPECT_EQ(first.preferredFolder, QStringLiteral("/home/u/docs"));
    EXPECT_EQ(first.finderTitle, QStringLiteral("docs"));
    EXPECT_EQ(first.folder(), std::nullopt);
    EXPECT_EQ(first.options, FileSearchOptions{});

    // A filter folder: searched within, recursively; the expanded panel asks for metadata.
    model->setFilterFolder(QStringLiteral("/home/u/docs/x"));
    model->toggleExpanded();
    const FakeFileIndex::Search& second = index.searches.back();
    EXPECT_EQ(second.folder(), QStringLiteral("/home/u/docs/x"));
    EXPECT_TRUE(second.options.recursive);
    EXPECT_TRUE(second.options.showsMetadata);
    EXPECT_EQ(second.limit, 61);
}

TEST_F(FileSearchModelTest, FolderLabelsTellEquallyNamedResultsApart)
{
    struct Case {
        const char* name;
        QStringList paths;
        QHash<QString, QString> expected;
    };
    const Case cases[] = {
        {"two years of one report",
         {QStringLiteral("/Users/a/work/2023/report.docx"), QStringLiteral("/Users/a/archive/2023/report.docx")},
         {{QStringLiteral("/Users/a/work/2023/report.docx"), QStringLiteral("work/2023")},
          {QStringLiteral("/Users/a/archive/2023/report.docx"), QStringLiteral("archive/2023")}}},
        {"a third copy is told apart at once",
         {QStringLiteral("/Users/a/work/2023/report.docx"), QStringLiteral("/Users/a/archive/2023/report.docx"),
          QStringLiteral("/Users/a/2024/report.docx")},
         {{QStringLiteral("/Users/a/work/2023/report.docx"), QStringLiteral("work/2023")},
          {QStringLiteral("/Users/a/archive/2023/report.docx"), QStringLiteral("archive/2023")},
          {QStringLiteral("/Users/a/2024/report.docx"), QStringLiteral("2024")}}},
        {"the whole path when needed",
         {QStringLiteral("/a/x/y/f"), QStringLiteral("/b/x/y/f")},
         {{QStringLiteral("/a/x/y/f"), QStringLiteral("a/x/y")}, {QStringLiteral("/b/x/y/f"), QStringLiteral("b/x/y")}}},
        {"the root folder",
         {QStringLiteral("/f"), QStringLiteral("/x/f")},
         {{QStringLiteral("/f"), QStringLiteral("/")}, {QStringLiteral("/x/f"), QStringLiteral("x")}}},
        {"a folder ending like a longer one",
         {QStringLiteral("/x/y/f"), QStringLiteral("/a/x/y/f")},
         {{QStringLiteral("/x/y/f"), QStringLiteral("/x/y")}, {QStringLiteral("/a/x/y/f"), QStringLiteral("a/x/y")}}},
        {"unique names and one folder need none", {QStringLiteral("/a/f"), QStringLiteral("/a/g"), QStringLiteral("/b/h")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LauncherRow> rows{LauncherRow::project({QStringLiteral("/p"), QStringLiteral("f")})};
        for (const FileSearchResult& result : files(c.paths)) rows.push_back(LauncherRow::file(result));
        EXPECT_EQ(FileSearchModel::folderLabels(rows), c.expected);
    }

    // Kept with the rows: every assignment recomputes them.
    type(QStringLiteral("report"));
    answerNames({QStringLiteral("/a/x/y/f"), QStringLiteral("/b/x/y/f")});
    EXPECT_EQ(model->duplicateFolderLabels().value(QStringLiteral("/b/x/y/f")), QStringLiteral("b/x/y"));
    type(QStringLiteral("reports"));
    answerNames({QStringLiteral("/a/x/y/f")});
    EXPECT_TRUE(model->duplicateFolderLabels().isEmpty());
}

TEST_F(FileSearchModelTest, AMergeKeepsTheSelectedRowByIdentity)
{
    type(QStringLiteral("qqzx"));
    answerNames({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    model->selection = 2;
    model->isPreviewing = true;

    // A name refresh after an index change reorders the rows.
    index.fileCount() = 5;
    advance(0.12);
    answerNames({QStringLiteral("/x"), QStringLiteral("/c"), QStringLiteral("/a")});
    EXPECT_EQ(model->selection.value(), 1);
    EXPECT_TRUE(model->isPreviewing.value());

    // The selected row is gone: back to the first, with Quick Look closed and the focus given back.
    const int focus = model->focusToken.value();
    index.fileCount() = 6;
    advance(0.12);
    answerNames({QStringLiteral("/y"), QStringLiteral("/a")});
    EXPECT_EQ(model->selection.value(), 0);
    EXPECT_FALSE(model->isPreviewing.value());
    EXPECT_EQ(model->focusToken.value(), focus + 1);
}

TEST_F(FileSearchModelTest, IndexChangesSearchAgainOnceWhileShown)
{
    type(QStringLiteral("report"));
    answerNames({QStringLiteral("/a")});
    const std::size_t searched = index.searches.size();

    // A burst of changes: one search 120 ms after the last.
    index.fileCount() = 1;
    advance(0.1);
    index.fileCount() = 2;
    advance(0.119);
    EXPECT_EQ(index.searches.size(), searched);
    advance(0.001);
    ASSERT_EQ(index.searches.size(), searched + 1);
    EXPECT_EQ(index.coverageQuestions.size(), 0u);  // no folder to ask about

    // Changes during that search: exactly one more search once it is accepted.
    index.fileCount() = 3;
    advance(0.12);
    index.fileCount() = 4;
    advance(0.12);
    EXPECT_EQ(index.searches.size(), searched + 1);
    answerNames({QStringLiteral("/a"), QStringLiteral("/b")});
    EXPECT_EQ(index.searches.size(), searched + 2);
    answerNames({QStringLiteral("/a")});
    advance(1);
    EXPECT_EQ(index.searches.size(), searched + 2);

    // Hidden: nothing.
    model->setIsShown(false);
    index.fileCount() = 5;
    advance(1);
    EXPECT_EQ(index.searches.size(), searched + 2);

    // A blank query without folder or filters has nothing to search again.
    model->setIsShown(true);
    type(QString());
    const std::size_t blank = index.searches.size();
    index.fileCount() = 6;
    advance(1);
    EXPECT_EQ(index.searches.size(), blank);
}

TEST_F(FileSearchModelTest, ContentChangesSearchTheContentsAgain)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::contents);
    type(QStringLiteral("report"));
    advance(0.08);
    ASSERT_EQ(content.searches.size(), 1u);

    // While the search runs the change is remembered and searched once it is accepted.
    content.resultsDidChange().notify();
    EXPECT_EQ(content.searches.size(), 1u);
    content.searches[0].answer(hits({QStringLiteral("/c/a")}));
    advance(0.08);
    ASSERT_EQ(content.searches.size(), 2u);
    content.searches[1].answer(hits({QStringLiteral("/c/a")}));

    content.resultsDidChange().notify();
    advance(0.08);
    EXPECT_EQ(content.searches.size(), 3u);
}

TEST_F(FileSearchModelTest, HidingForgetsTheEnteredFolderAndWhatWaits)
{
    model->folder = std::make_shared<const FileSearchFolder>(QStringLiteral("/home/u/docs"));
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("report"));
    ASSERT_TRUE(model->searchingContent());
    ASSERT_TRUE(model->activeNameSearch());
    const FakeFileIndex::Search running = index.searches.back();
    model->pendingSelectionAction = FileSearchModel::SelectionAction::open;
    model->isPreviewing = true;
    model->returnPoints.push_back(
        {std::nullopt, QStringLiteral("q"), FileSearchScope::files, LauncherRow::ID::file(QStringLiteral("/home/u/docs")), 60});

    model->setIsShown(false);
    EXPECT_EQ(index.panelVisibility, (std::vector<bool>{true, false}));
    EXPECT_TRUE(running.cancelled());
    EXPECT_FALSE(model->activeNameSearch());
    EXPECT_FALSE(model->folder.value());
    EXPECT_FALSE(model->isPreviewing.value());
    EXPECT_FALSE(model->pendingSelectionAction);
    EXPECT_TRUE(model->returnPoints.empty());
    advance(1);
    EXPECT_TRUE(content.searches.empty());  // the waiting content search was cancelled

    // Hiding again tells the index nothing new.
    model->setIsShown(false);
    EXPECT_EQ(index.panelVisibility.size(), 2u);
}

TEST_F(FileSearchModelTest, AContentAnswerWhileHiddenIsDropped)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::contents);
    type(QStringLiteral("report"));
    advance(0.08);
    const FakeContentIndex::Search search = content.searches.back();
    model->setIsShown(false);
    search.deliver(hits({QStringLiteral("/c/a")}));
    EXPECT_TRUE(model->contentResults().empty());
}

TEST_F(FileSearchModelTest, NothingRunsOnceTheModelIsGone)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("rep"));
    answerNames({QStringLiteral("/a")});
    type(QStringLiteral("repo"));  // a stale clear and a content search wait
    advance(0.08);
    index.fileCount() = 9;  // an index refresh waits
    const FakeFileIndex::Search names = index.searches.back();
    const FakeContentIndex::Search contents = content.searches.back();
    model->refreshFolderCoverage();
    model.reset();
    EXPECT_TRUE(names.cancelled());
    EXPECT_TRUE(contents.isCancelled());
    names.deliver(page({QStringLiteral("/late")}));
    contents.deliver(hits({QStringLiteral("/late")}));
    index.fileCount() = 10;
    content.resultsDidChange().notify();
    advance(1);
}

TEST_F(FileSearchModelTest, DerivedValuesFollowTheQueryAndScope)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::contents);
    type(QStringLiteral(" ab\t"));
    EXPECT_TRUE(model->needsLongerQuery());
    EXPECT_TRUE(model->showsStatus());
    type(QStringLiteral("abc def"));
    EXPECT_FALSE(model->needsLongerQuery());
    EXPECT_EQ(model->contentHighlightTerms(), (QStringList{QStringLiteral("abc"), QStringLiteral("def")}));

    model->setScope(FileSearchScope::all);
    type(QStringLiteral("abc def"));
    EXPECT_EQ(model->nameHighlightTerms(), (QStringList{QStringLiteral("abc"), QStringLiteral("def")}));
    EXPECT_TRUE(model->searchesTextForQuery());
    answerNames({QStringLiteral("/n/abc")});
    answerContent({QStringLiteral("/c/def")});
    EXPECT_EQ(model->contentStart(), featureRows() + 1);
    EXPECT_EQ(model->results().size(), 2u);

    // A typed folder: no content search, and listing it highlights nothing.
    type(QStringLiteral("/tmp/"));
    EXPECT_FALSE(model->searchesTextForQuery());
    EXPECT_TRUE(model->nameHighlightTerms().isEmpty());

    // The home list: a blank query with nothing entered.
    type(QString());
    EXPECT_TRUE(model->showsHomeFolders());
    EXPECT_FALSE(model->showsStatus());
    model->folder = std::make_shared<const FileSearchFolder>(QStringLiteral("/home/u"));
    EXPECT_FALSE(model->showsHomeFolders());
    EXPECT_FALSE(model->includesSystemFeatures());
}
