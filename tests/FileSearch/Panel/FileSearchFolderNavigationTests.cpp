#include "FileSearchModelFixture.h"

#include "FileSearch/Places/OpenHistory.h"
#include "Platform/Sim/MemoryUserDefaults.h"

namespace {

FileSearchResult navigationFolder(const QString& path)
{
    FileSearchResult result;
    result.path = path;
    result.name = path.mid(path.lastIndexOf(u'/') + 1);
    result.isDirectory = true;
    result.canSearchInside = true;
    return result;
}

}  // namespace

// A pinned folder, and inside it folders that can be entered, each answered by the index.
class FileSearchFolderNavigationTest : public FileSearchModelTest {
protected:
    // Answers the newest name search with searchable folders.
    void answerFolders(const QStringList& paths)
    {
        std::vector<FileSearchResult> results;
        for (const QString& path : paths) results.push_back(navigationFolder(path));
        index.searches.back().answer(FileNameSearch::Page{results, std::nullopt});
    }
    QString entered() const { return model->folder.value() ? model->folder.value()->path() : QString(); }
    std::optional<LauncherRow::ID> selectedID() const
    {
        const LauncherRow* row = model->selectedRow();
        return row ? std::optional(row->id()) : std::nullopt;
    }
};

TEST_F(FileSearchFolderNavigationTest, EnteringNeedsARowOnScreenAndADifferentFolder)
{
    type(QStringLiteral("docs"));
    answerFolders({QStringLiteral("/home/u/docs")});
    model->enterFolder(QStringLiteral("/home/u/docs"), LauncherRow::ID::file(QStringLiteral("/home/u/other")));
    EXPECT_FALSE(model->folder.value());
    EXPECT_TRUE(model->returnPoints.empty());

    const int token = model->focusToken.value();
    model->enterFolder(QStringLiteral("/home/u/docs"), LauncherRow::ID::file(QStringLiteral("/home/u/docs")));
    EXPECT_EQ(entered(), QStringLiteral("/home/u/docs"));
    EXPECT_EQ(model->query(), QString());
    EXPECT_EQ(model->focusToken.value(), token + 1);
    ASSERT_EQ(model->returnPoints.size(), 1u);
    // The index searches inside the folder.
    EXPECT_EQ(index.searches.back().folder(), QStringLiteral("/home/u/docs"));

    answerFolders({QStringLiteral("/home/u/docs")});  // say the folder lists itself
    model->enterFolder(QStringLiteral("/home/u/docs"), LauncherRow::ID::file(QStringLiteral("/home/u/docs")));
    EXPECT_EQ(model->returnPoints.size(), 1u);
}

TEST_F(FileSearchFolderNavigationTest, LeavingRestoresQueryScopePageAndTheRowEnteredFrom)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    model->toggleExpanded();
    type(QStringLiteral("pro"));
    answerFolders({QStringLiteral("/home/u/a"), QStringLiteral("/home/u/proj")});
    model->loadMore();
    const int limit = model->pageLimit();
    ASSERT_GT(limit, 60);
    model->selection = 1;

    model->enterFolder(QStringLiteral("/home/u/proj"), LauncherRow::ID::file(QStringLiteral("/home/u/proj")));
    EXPECT_EQ(model->scope(), FileSearchScope::all);  // offered inside an indexed folder
    EXPECT_EQ(model->pageLimit(), 60);
    type(QStringLiteral("x"));
    model->setScope(FileSearchScope::files);

    model->leaveFolder();
    EXPECT_FALSE(model->folder.value());
    EXPECT_EQ(model->query(), QStringLiteral("pro"));
    EXPECT_EQ(model->scope(), FileSearchScope::all);
    EXPECT_EQ(model->pageLimit(), limit);
    EXPECT_GT(index.searches.back().limit, 60);  // the search asks for the restored page
    // The row comes with the index's answer, and is selected then.
    EXPECT_EQ(model->restoreFolderSelection, LauncherRow::ID::file(QStringLiteral("/home/u/proj")));
    answerFolders({QStringLiteral("/home/u/a"), QStringLiteral("/home/u/b"), QStringLiteral("/home/u/proj")});
    EXPECT_EQ(selectedID(), LauncherRow::ID::file(QStringLiteral("/home/u/proj")));
}

TEST_F(FileSearchFolderNavigationTest, AScopeNotOfferedInsideTheFolderBecomesFiles)
{
    type(QStringLiteral("s"));
    answerFolders({QStringLiteral("/System/Library")});  // contents are not read under /System
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    model->enterFolder(QStringLiteral("/System/Library"), LauncherRow::ID::file(QStringLiteral("/System/Library")));
    EXPECT_EQ(model->scope(), FileSearchScope::files);
}

TEST_F(FileSearchFolderNavigationTest, ThreeNestedFoldersTakeThreeEscapesAndAFourthHides)
{
    int closes = 0;
    model->onClose = [&] { ++closes; };
    model->pins.folders = {{QStringLiteral("/p"), QStringLiteral("p")}};
    type(QString());
    model->enterFolder(QStringLiteral("/p"), LauncherRow::ID::project(QStringLiteral("/p")));
    answerFolders({QStringLiteral("/p/a")});
    model->enterFolder(QStringLiteral("/p/a"), LauncherRow::ID::file(QStringLiteral("/p/a")));
    answerFolders({QStringLiteral("/p/a/b")});
    model->enterFolder(QStringLiteral("/p/a/b"), LauncherRow::ID::file(QStringLiteral("/p/a/b")));
    ASSERT_EQ(model->returnPoints.size(), 3u);

    const FileSearchModel::KeyPress escape{53, 0, QString(), false};
    EXPECT_TRUE(model->handleFolderKey(escape));
    EXPECT_EQ(entered(), QStringLiteral("/p/a"));
    answerFolders({QStringLiteral("/p/a/b")});
    EXPECT_EQ(selectedID(), LauncherRow::ID::file(QStringLiteral("/p/a/b")));
    model->handleFolderKey(escape);
    EXPECT_EQ(entered(), QStringLiteral("/p"));
    model->handleFolderKey(escape);
    EXPECT_FALSE(model->folder.value());
    // Back home the pinned folder is selected at once.
    EXPECT_EQ(selectedID(), LauncherRow::ID::project(QStringLiteral("/p")));
    EXPECT_FALSE(model->handleFolderKey(escape));
    model->cancelSearch();  // the field's Escape
    EXPECT_EQ(closes, 1);
}

TEST_F(FileSearchFolderNavigationTest, DialogSuggestionsComeInOrderEachOnceAndOnlyAbsolute)
{
    MemoryUserDefaults store;
    OpenHistory history(&store);
    history.recordDialogFolder(QStringLiteral("/r/one"));
    history.recordDialogFolder(QStringLiteral("relative/dir"));
    history.recordDialogFolder(QStringLiteral("/p/a/"));
    history.recordDialogFolder(QStringLiteral("/f/window"));
    model->history = &history;
    model->pins.folders = {{QStringLiteral("/p/a"), QStringLiteral("A")}, {QStringLiteral("/p/b/../b"), QStringLiteral("B")}};

    const auto describe = [](const std::vector<LauncherRow>& rows) {
        QStringList out;
        for (const LauncherRow& row : rows) {
            if (const auto* folder = row.dialogFolderValue())
                out.append(
                    QStringLiteral("%1 %2 %3").arg(folder->folder.path, folder->folder.name).arg(int(folder->source.value())));
            else if (const auto* window = row.finderWindowValue())
                out.append(QStringLiteral("window %1 %2").arg(window->number).arg(window->title));
        }
        return out;
    };
    const QStringList tail = {QStringLiteral("/p/a A 1"), QStringLiteral("/p/b B 1"), QStringLiteral("/r/one one 2")};
    const QStringList withoutWindow = {tail[0], tail[1], QStringLiteral("/f/window window 2"), tail[2]};
    const FinderSearchFolder known{QStringLiteral("/f/window"), QStringLiteral("Window"), std::nullopt};
    const FinderSearchFolder numbered{std::nullopt, QStringLiteral("Window"), 42};
    const FinderSearchFolder unknown{std::nullopt, QStringLiteral("Window"), std::nullopt};
    EXPECT_EQ(describe(model->dialogSuggestions(known)), QStringList{QStringLiteral("/f/window Window 0")} + tail);
    EXPECT_EQ(describe(model->dialogSuggestions(numbered)), QStringList{QStringLiteral("window 42 Window")} + withoutWindow);
    EXPECT_EQ(describe(model->dialogSuggestions(unknown)), withoutWindow);
}

TEST_F(FileSearchFolderNavigationTest, AReadFinderWindowBecomesAFolderRowOrGoes)
{
    model->prepareForShow(true, FinderSearchFolder{std::nullopt, QStringLiteral("Reports"), 9});
    EXPECT_EQ(shown(), QStringList{QStringLiteral("window:9")});
    model->resolveFinderWindow(8, QUrl::fromLocalFile(QStringLiteral("/x")));  // another window: nothing
    EXPECT_EQ(shown(), QStringList{QStringLiteral("window:9")});
    model->resolveFinderWindow(9, QUrl::fromLocalFile(QStringLiteral("/home/u/Reports")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("dialog:/home/u/Reports")});
    ASSERT_TRUE(model->rows()[0].dialogFolderValue());
    EXPECT_EQ(model->rows()[0].dialogFolderValue()->folder.name, QStringLiteral("Reports"));

    model->prepareForShow(true, FinderSearchFolder{std::nullopt, QStringLiteral("Reports"), 9});
    model->resolveFinderWindow(9, std::nullopt);
    EXPECT_TRUE(shown().isEmpty());
}
