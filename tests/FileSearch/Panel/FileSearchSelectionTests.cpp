#include "FileSearchModelFixture.h"

#include "FileSearch/Places/OpenHistory.h"

#include <QAction>
#include <QMenu>

namespace {

using Action = FileSearchModel::SelectionAction;

FileSearchModel::KeyPress key(std::uint16_t code, EventFlags flags = 0, QString characters = {}, bool repeat = false)
{
    return {code, flags, std::move(characters), repeat};
}

const EventFlags command = EventFlag::command;
const EventFlags control = EventFlag::control;

// The titles of a menu's items in order, "-" for a separator.
QStringList titles(const QMenu& menu)
{
    QStringList out;
    for (QAction* action : menu.actions()) out.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

}  // namespace

class FileSearchSelectionTest : public FileSearchModelTest {
protected:
    FileSearchSelectionTest()
    {
        model->onAction = [this](const FileSearchResult& result, const FileAction& action) {
            actions.append(QStringLiteral("%1 %2").arg(int(action.value())).arg(result.path));
        };
        model->onClose = [this] { ++closes; };
    }

    // Rows of files, with the named query answered.
    void list(const QStringList& paths, const QString& query = QStringLiteral("q"))
    {
        type(query);
        answerNames(paths);
    }

    static QString act(FileAction::Case c, const QString& path) { return QStringLiteral("%1 %2").arg(int(c)).arg(path); }

    QStringList actions;
    int closes = 0;
};

// MARK: Moving

TEST_F(FileSearchSelectionTest, ArrowsAndPageKeysStopAtTheEndsAndDoNothingWithoutRows)
{
    model->toggleExpanded();
    type(QStringLiteral("q"));
    answerNames({});
    EXPECT_TRUE(model->handlePanelKey(key(121)));
    model->move(1);
    EXPECT_EQ(model->selection.value(), 0);

    list(numbered(QStringLiteral("f"), 25));
    model->visiblePageRows = 10;
    model->move(-1);
    EXPECT_EQ(model->selection.value(), 0);
    EXPECT_TRUE(model->handlePanelKey(key(121)));  // Page Down
    EXPECT_EQ(model->selection.value(), 10);
    model->handlePanelKey(key(121));
    model->handlePanelKey(key(121));
    EXPECT_EQ(model->selection.value(), 24);
    model->move(1);
    EXPECT_EQ(model->selection.value(), 24);
    model->handlePanelKey(key(116));  // Page Up
    EXPECT_EQ(model->selection.value(), 14);

    // Page keys belong to the expanded panel only, and not while previewing.
    model->isPreviewing = true;
    EXPECT_FALSE(model->handlePanelKey(key(121)));
    model->isPreviewing = false;
    model->toggleExpanded();
    EXPECT_FALSE(model->handlePanelKey(key(121)));
}

TEST_F(FileSearchSelectionTest, QuickLookSteppingSkipsOtherRowsAndStopsAtTheEnds)
{
    // A feature row first: "显示器" matches a settings pane.
    type(QStringLiteral("显示器"));
    answerNames({QStringLiteral("/n/a"), QStringLiteral("/n/b")});
    const QStringList rows = shown();
    ASSERT_GE(featureRows(), 1);
    const int first = int(rows.indexOf(QStringLiteral("/n/a")));
    const int second = int(rows.indexOf(QStringLiteral("/n/b")));
    ASSERT_GE(first, 0);

    model->selection = second;
    model->isPreviewing = true;
    EXPECT_TRUE(model->handleQuickLookKey(key(125)));  // Down on the last file row
    EXPECT_EQ(model->selection.value(), second);
    EXPECT_TRUE(model->handleQuickLookKey(key(126)));
    EXPECT_EQ(model->selection.value(), first);
    model->handleQuickLookKey(key(126));  // no file row above: stays
    EXPECT_EQ(model->selection.value(), first);
    EXPECT_FALSE(model->adjacentPreviewIndex(2));

    // Escape closes the pane and gives the focus back.
    const int token = model->focusToken.value();
    EXPECT_TRUE(model->handleQuickLookKey(key(53)));
    EXPECT_FALSE(model->isPreviewing.value());
    EXPECT_EQ(model->focusToken.value(), token + 1);
    EXPECT_FALSE(model->handleQuickLookKey(key(126)));  // closed: the field's own arrows
}

// MARK: The waiting action

TEST_F(FileSearchSelectionTest, ReturnBeforeThePageOpensTheRowThenSelectedAndTypingDropsIt)
{
    type(QStringLiteral("rep"));
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    EXPECT_TRUE(actions.isEmpty());
    answerNames({QStringLiteral("/n/report.txt"), QStringLiteral("/n/b")});
    EXPECT_EQ(actions, QStringList{act(FileAction::Case::open, QStringLiteral("/n/report.txt"))});
    EXPECT_FALSE(model->pendingSelectionAction);

    actions.clear();
    type(QStringLiteral("repo"));
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    type(QStringLiteral("repor"));
    answerNames({QStringLiteral("/n/report.txt")});
    EXPECT_TRUE(actions.isEmpty());

    // Finished without rows: the action goes, nothing happens.
    type(QStringLiteral("zzz"));
    answerNames({});
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    EXPECT_FALSE(model->pendingSelectionAction);
    EXPECT_TRUE(actions.isEmpty());

    // In a file dialog Return goes to the file's folder.
    model->inFileDialog = true;
    list({QStringLiteral("/n/x.txt")}, QStringLiteral("x"));
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    EXPECT_EQ(actions, QStringList{act(FileAction::Case::goToFolder, QStringLiteral("/n/x.txt"))});
}

TEST_F(FileSearchSelectionTest, AContentHitWaitsForTheCurrentContentResultsANameHitDoesNot)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("alpha"));
    answerNames({});
    answerContent({QStringLiteral("/c/old")});
    // The next query: its names come, its contents are still searched.
    type(QStringLiteral("alpha beta"));
    answerNames({QStringLiteral("/n/name")});
    advance(0.08);
    ASSERT_TRUE(model->searchingContent());
    ASSERT_EQ(shownFiles().value(0), QStringLiteral("/n/name"));

    // A name hit acts at once.
    model->selection = int(shown().indexOf(QStringLiteral("/n/name")));
    model->pendingSelectionAction = Action::reveal;
    model->finishSelectionAction();
    EXPECT_EQ(actions, QStringList{act(FileAction::Case::reveal, QStringLiteral("/n/name"))});

    // No selected file row: waits, and the content results carry it out.
    actions.clear();
    model->selection = 99;
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    EXPECT_EQ(model->pendingSelectionAction, Action::open);
    content.searches.back().answer(hits({QStringLiteral("/c/new")}));
    EXPECT_FALSE(model->pendingSelectionAction);
}

TEST_F(FileSearchSelectionTest, CommandYTwiceLeavesThePaneClosedAndOpensItOnceResultsCome)
{
    type(QStringLiteral("q"));
    EXPECT_TRUE(model->handleQuickLookKey(key(16, command, QStringLiteral("y"))));
    EXPECT_EQ(model->pendingSelectionAction, Action::preview);
    EXPECT_TRUE(model->handleQuickLookKey(key(16, command, QStringLiteral("y"))));
    EXPECT_FALSE(model->pendingSelectionAction);
    answerNames({QStringLiteral("/n/a")});
    EXPECT_FALSE(model->isPreviewing.value());

    model->toggleQuickLook();
    EXPECT_TRUE(model->isPreviewing.value());
    // A repeat does nothing; Y with other modifiers is not the panel's.
    EXPECT_TRUE(model->handleQuickLookKey(key(16, command, QStringLiteral("y"), true)));
    EXPECT_TRUE(model->isPreviewing.value());
    EXPECT_FALSE(model->handleQuickLookKey(key(16, command | EventFlag::shift, QStringLiteral("y"))));
    model->toggleQuickLook();
    EXPECT_FALSE(model->isPreviewing.value());
}

TEST_F(FileSearchSelectionTest, RowsThatAreNotFilesActAtOnce)
{
    std::vector<QString> features, dialogs;
    std::vector<std::uint32_t> windows;
    model->onFeature = [&](const SystemFeature& feature) { features.push_back(feature.title()); };
    model->onDialogFolder = [&](const PinnedSearchFolder& folder) { dialogs.push_back(folder.path); };
    model->onFinderWindow = [&](std::uint32_t number) { windows.push_back(number); };

    type(QStringLiteral("显示器"));  // a feature row comes first, before any name page
    ASSERT_TRUE(model->selectedRow() && model->selectedRow()->featureValue());
    model->pendingSelectionAction = Action::reveal;
    model->finishSelectionAction();  // reveal on a feature: dropped
    EXPECT_FALSE(model->pendingSelectionAction);
    EXPECT_TRUE(features.empty());
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    EXPECT_EQ(features.size(), 1u);

    model->inFileDialog = true;
    model->dialogFolderRows = {
        LauncherRow::dialogFolder({QStringLiteral("/d/f"), QStringLiteral("f")}, DialogFolderSource::pinned),
        LauncherRow::finderWindow(7, QStringLiteral("w"))};
    type(QString());
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    model->move(1);
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("/d/f")});
    EXPECT_EQ(windows, std::vector<std::uint32_t>{7});

    // Hidden: the action waits.
    model->setIsShown(false);
    model->pendingSelectionAction = Action::open;
    model->finishSelectionAction();
    EXPECT_EQ(model->pendingSelectionAction, Action::open);
}

// MARK: Escape and the panel keys

TEST_F(FileSearchSelectionTest, EscapeClosesPreviewThenExpandedThenFolderThenThePanel)
{
    model->pins.folders = {{QStringLiteral("/p/a"), QStringLiteral("a")}};
    type(QString());
    model->enterFolder(QStringLiteral("/p/a"), LauncherRow::ID::project(QStringLiteral("/p/a")));
    model->toggleExpanded();
    model->isPreviewing = true;

    model->cancelSearch();
    EXPECT_FALSE(model->isPreviewing.value());
    EXPECT_TRUE(model->isExpanded());
    model->cancelSearch();
    EXPECT_FALSE(model->isExpanded());
    ASSERT_TRUE(model->folder.value());
    model->cancelSearch();
    EXPECT_FALSE(model->folder.value());
    EXPECT_EQ(closes, 0);
    model->cancelSearch();
    EXPECT_EQ(closes, 1);
}

TEST_F(FileSearchSelectionTest, PanelKeysByCodeAndModifiersExactly)
{
    int menus = 0;
    model->onShowResultMenu = [&] { ++menus; };
    struct Case {
        FileSearchModel::KeyPress press;
        bool handled;
        int menus;
        bool expanded;
    };
    const std::vector<Case> cases = {
        {key(31, command), true, 1, false},
        {key(31, control), true, 1, false},
        {key(31, command, {}, true), true, 0, false},  // a repeat: taken, nothing
        {key(31, command | control), false, 0, false},
        {key(31, command | EventFlag::capsLock), true, 1, false},  // Caps Lock does not count
        {key(14, control), true, 0, true},
        {key(14, command), false, 0, false},
        {key(14, control, {}, true), true, 0, false},
    };
    for (const Case& c : cases) {
        menus = 0;
        if (model->isExpanded()) model->toggleExpanded();
        EXPECT_EQ(model->handlePanelKey(c.press), c.handled) << c.press.keyCode << " " << c.press.flags;
        EXPECT_EQ(menus, c.menus) << c.press.keyCode;
        EXPECT_EQ(model->isExpanded(), c.expanded) << c.press.keyCode;
    }
}

TEST_F(FileSearchSelectionTest, CommandFEntersASearchableFolderOnly)
{
    type(QStringLiteral("q"));
    FileSearchResult folder = file(QStringLiteral("/n/dir"));
    folder.isDirectory = true;
    folder.canSearchInside = true;
    index.searches.back().answer(FileNameSearch::Page{{file(QStringLiteral("/n/plain")), folder}, std::nullopt});
    EXPECT_FALSE(model->handleFolderKey(key(3, command, QStringLiteral("f"))));
    model->selection = 1;
    EXPECT_FALSE(model->handleFolderKey(key(3, command | EventFlag::shift, QStringLiteral("f"))));
    EXPECT_TRUE(model->handleFolderKey(key(3, command, QStringLiteral("f"))));
    ASSERT_TRUE(model->folder.value());
    EXPECT_EQ(model->folder.value()->path(), QStringLiteral("/n/dir"));
    EXPECT_TRUE(model->handleFolderKey(key(53)));
    EXPECT_FALSE(model->folder.value());
    EXPECT_FALSE(model->handleFolderKey(key(53)));  // outside folders: the field's Escape
}

// MARK: Menus

TEST_F(FileSearchSelectionTest, ResultMenuWaitsForTheCurrentResults)
{
    model->setSearchesContent(true);
    model->setScope(FileSearchScope::all);
    type(QStringLiteral("alpha"));
    EXPECT_FALSE(model->canShowResultMenu());  // nothing selected
    answerNames({});
    answerContent({QStringLiteral("/c/hit")});
    type(QStringLiteral("alpha b"));
    EXPECT_FALSE(model->canShowResultMenu());  // the names of the new query are not in
    answerNames({});
    advance(0.08);
    // The content search of the new query runs: no menu until its hits are in.
    model->selection = 0;
    EXPECT_FALSE(model->canShowResultMenu());
    content.searches.back().answer(hits({QStringLiteral("/c/hit")}));
    EXPECT_TRUE(model->canShowResultMenu());

    // A pinned folder row has a menu; a feature row has none.
    model->pins.folders = {{QStringLiteral("/p/a"), QStringLiteral("a")}};
    type(QString());
    EXPECT_TRUE(model->canShowResultMenu());
    type(QStringLiteral("显示器"));
    EXPECT_FALSE(model->canShowResultMenu());
}

TEST_F(FileSearchSelectionTest, ThePinnedFolderMenuSearchesInsideOrUnpins)
{
    model->pins.folders = {{QStringLiteral("/p/a"), QStringLiteral("a")}, {QStringLiteral("/p/b"), QStringLiteral("b")}};
    type(QString());
    std::unique_ptr<QMenu> menu = model->contextMenu(PinnedSearchFolder{QStringLiteral("/p/b"), QStringLiteral("b")});
    ASSERT_TRUE(menu);
    EXPECT_EQ(model->selection.value(), 1);
    EXPECT_EQ(titles(*menu), (QStringList{QStringLiteral("在此文件夹中搜索"), QStringLiteral("取消固定")}));
    item(*menu, QStringLiteral("取消固定"))->trigger();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("project:/p/a")});
    EXPECT_FALSE(model->contextMenu(PinnedSearchFolder{QStringLiteral("/p/b"), QStringLiteral("b")}));

    menu = model->contextMenu(PinnedSearchFolder{QStringLiteral("/p/a"), QStringLiteral("a")});
    item(*menu, QStringLiteral("在此文件夹中搜索"))->trigger();
    ASSERT_TRUE(model->folder.value());
    EXPECT_EQ(model->folder.value()->path(), QStringLiteral("/p/a"));
}

TEST_F(FileSearchSelectionTest, ThePinItemOnlyForSearchableFoldersOutsideDialogsAndPinsOnce)
{
    type(QStringLiteral("q"));
    FileSearchResult folder = file(QStringLiteral("/n/dir"));
    folder.isDirectory = true;
    folder.canSearchInside = true;
    const FileSearchResult plain = file(QStringLiteral("/n/plain.txt"));
    index.searches.back().answer(FileNameSearch::Page{{plain, folder}, std::nullopt});

    std::unique_ptr<QMenu> menu = model->contextMenu(plain);
    ASSERT_TRUE(menu);
    EXPECT_EQ(model->selection.value(), 0);
    EXPECT_FALSE(item(*menu, QStringLiteral("固定到常用项目夹")));
    EXPECT_FALSE(item(*menu, QStringLiteral("取消固定")));

    menu = model->contextMenu(folder);
    EXPECT_EQ(model->selection.value(), 1);
    QAction* pin = item(*menu, QStringLiteral("固定到常用项目夹"));
    ASSERT_TRUE(pin);
    pin->trigger();
    pin->trigger();
    ASSERT_EQ(model->pins.folders.size(), 1u);
    EXPECT_EQ(model->pins.folders[0].path, QStringLiteral("/n/dir"));
    EXPECT_EQ(model->pins.folders[0].name, QStringLiteral("dir"));
    menu = model->contextMenu(folder);
    item(*menu, QStringLiteral("取消固定"))->trigger();
    EXPECT_TRUE(model->pins.folders.empty());

    model->inFileDialog = true;
    menu = model->contextMenu(folder);
    EXPECT_FALSE(item(*menu, QStringLiteral("固定到常用项目夹")));
    EXPECT_EQ(titles(*menu).value(0), QStringLiteral("前往文件夹"));

    // A row no longer shown has no menu.
    EXPECT_FALSE(model->contextMenu(file(QStringLiteral("/n/gone"))));
}

// MARK: Delete

TEST_F(FileSearchSelectionTest, TheDeleteButtonArmsThenConfirmsAndDisarmsByItself)
{
    list({QStringLiteral("/n/a"), QStringLiteral("/n/b")});
    const FileSearchResult a = file(QStringLiteral("/n/a")), b = file(QStringLiteral("/n/b"));
    model->deleteTapped(a, 1);
    model->deleteTapped(a, 2);  // the second click of a double click
    EXPECT_EQ(model->confirmingDelete.value(), QStringLiteral("/n/a"));
    EXPECT_TRUE(actions.isEmpty());

    // Another row's button arms that row instead.
    model->deleteTapped(b, 1);
    EXPECT_EQ(model->confirmingDelete.value(), QStringLiteral("/n/b"));
    model->deleteTapped(b, 1);
    EXPECT_EQ(actions, QStringList{act(FileAction::Case::trash, QStringLiteral("/n/b"))});
    EXPECT_FALSE(model->confirmingDelete.value());

    // The armed state ends after its interval on the clock.
    const double interval = std::chrono::duration<double>(FileSearchModel::deleteTimeoutInterval()).count();
    EXPECT_GE(interval, 3.0);
    model->deleteTapped(a, 1);
    advance(interval - 0.01);
    EXPECT_TRUE(model->confirmingDelete.value());
    advance(0.02);
    EXPECT_FALSE(model->confirmingDelete.value());
    // And a click after that arms again rather than deleting.
    actions.clear();
    model->deleteTapped(a, 1);
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(FileSearchSelectionTest, RemovingKeepsTheSelectionInPlace)
{
    list({QStringLiteral("/n/a"), QStringLiteral("/n/b"), QStringLiteral("/n/c")});
    model->selection = 2;
    model->remove(QStringLiteral("/n/c"));  // the selected last row: clamped
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("/n/a"), QStringLiteral("/n/b")}));
    EXPECT_EQ(model->selection.value(), 1);

    model->remove(QStringLiteral("/n/a"));  // another row: the same row stays selected
    EXPECT_EQ(shown(), QStringList{QStringLiteral("/n/b")});
    EXPECT_EQ(model->selection.value(), 0);
    model->remove(QStringLiteral("/n/b"));
    EXPECT_EQ(model->selection.value(), 0);
    EXPECT_TRUE(shown().isEmpty());
}
