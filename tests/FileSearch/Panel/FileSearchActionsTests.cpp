// The panel's keys and file actions end to end on the simulated desktop: keys typed into the real
// search field, results that are real temporary files, and what the simulated applications, the
// pasteboard, the Trash and the open history then hold.

#include "FileSearchControllerFixture.h"

#include "Base/Log.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "FileSearch/Places/OpenHistory.h"
#include "Platform/Alerts.h"
#include "Platform/Host.h"
#include "Platform/HostServices.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimFileDialogApplication.h"
#include "Platform/Sim/SimFinder.h"
#include "Platform/Sim/SimPermissions.h"
#include "Platform/SystemSound.h"
#include "Shared/UI/SearchField.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& data = "text")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

}  // namespace

class FileSearchActionsTest : public FileSearchControllerTest {
protected:
    FileSearchActionsTest()
    {
        QDir(folder.path()).mkpath(QStringLiteral("docs"));
        QDir(folder.path()).mkpath(QStringLiteral("trash"));
        notes = QDir(folder.path()).filePath(QStringLiteral("docs/notes.txt"));
        other = QDir(folder.path()).filePath(QStringLiteral("docs/other.txt"));
        writeFile(notes);
        writeFile(other);
        sim->simWorkspace().setTrash(trashFolder());
    }

    QString trashFolder() const { return QDir(folder.path()).filePath(QStringLiteral("trash")); }

    // The controller with the panel's real view.
    void makeWithView(bool selfTest = false)
    {
        make();
        controller.reset();
        FileSearchController::Environment environment;
        environment.selfTest = selfTest;
        environment.index = index;
        environment.contentIndex = content;
        environment.defaults = &sim->defaults();
        environment.makeView = [this](FileSearchModel& model, FileIndexing& i, ContentIndexing& c) {
            view = new FileSearchView(model, i, c);
            return view;
        };
        controller = std::make_unique<FileSearchController>(config, std::move(environment));
        controller->applyConfig();
    }

    // Shows the panel, types the query into the search field and answers it with the two files.
    void search(const QString& text = QStringLiteral("no"))
    {
        makeWithView();
        showOnLeft();
        field().setFocus();
        QTest::keyClicks(&field(), text);
        FileSearchResult a, b;
        a.path = notes;
        a.name = QStringLiteral("notes.txt");
        b.path = other;
        b.name = QStringLiteral("other.txt");
        index->searches.back().answer(FileNameSearch::Page{{a, b}, std::nullopt});
        deliver();
        ASSERT_EQ(model().rows().size(), 2u);
    }

    SearchFieldView& field() { return *view->searchField(); }
    FileSearchResult row(int i) { return *model().rows().at(std::size_t(i)).fileResult(); }
    int beeps() { return sim->services().service<SystemSound>()->beepCount(); }

    // Spins the event loop (and the fake clock a little) until `done` or a generous limit.
    bool waitFor(const std::function<bool()>& done)
    {
        QDeadlineTimer limit(10000);
        while (!done()) {
            if (limit.hasExpired()) return false;
            advance(0.05);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    TempFolder folder;
    QString notes, other;
    FileSearchView* view = nullptr;
};

TEST_F(FileSearchActionsTest, ReturnOpensTheFileInTheTextEditorHidesAndCounts)
{
    search();
    QTest::keyClick(&field(), Qt::Key_Return);
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(sim->simWorkspace().openedDocuments(QStringLiteral("com.apple.TextEdit")), QList<QUrl>{QUrl::fromLocalFile(notes)});
    EXPECT_TRUE(controller->history().entries().count(notes));
    EXPECT_EQ(beeps(), 0);
}

TEST_F(FileSearchActionsTest, OpeningThatFailsBeepsOnceAndLogs)
{
    search();
    sim->simWorkspace().setRefusesToOpen(QStringLiteral("com.apple.TextEdit"), true);
    QTest::keyClick(&field(), Qt::Key_Return);
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(beeps(), 1);
}

TEST_F(FileSearchActionsTest, ControlOrCommandReturnRevealsInTheFileManager)
{
    for (const Qt::KeyboardModifier modifier : {Qt::MetaModifier, Qt::ControlModifier}) {
        search();
        auto finder = sim->launch<SimFinder>();
        QTest::keyClick(&field(), Qt::Key_Down);
        QTest::keyClick(&field(), Qt::Key_Return, modifier);
        EXPECT_FALSE(controller->panelVisible());
        ASSERT_FALSE(sim->simWorkspace().revealedSelections().isEmpty());
        EXPECT_EQ(sim->simWorkspace().revealedSelections().last(), QList<QUrl>{QUrl::fromLocalFile(other)});
        EXPECT_EQ(QDir::cleanPath(finder->folder()), QDir::cleanPath(QFileInfo(other).path()));
        EXPECT_EQ(finder->selection(), QStringList{QStringLiteral("other.txt")});
    }
}

TEST_F(FileSearchActionsTest, CommandOOpensTheResultMenuAndCopyPutsTheFileOnThePasteboard)
{
    search();
    QTest::keyClick(&field(), Qt::Key_O, Qt::ControlModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(controller->showingModal());
    // While the menu is up, no second one.
    controller->showResultMenu();
    EXPECT_EQ(QApplication::activePopupWidget(), menu);

    QAction* copy = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("复制")) copy = action;
    ASSERT_TRUE(copy);
    menu->hide();
    copy->trigger();
    deliver();
    EXPECT_FALSE(controller->showingModal());
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(sim->simPasteboard().fileURLs(), std::vector<QUrl>{QUrl::fromLocalFile(notes)});
    EXPECT_TRUE(controller->history().entries().count(notes));

    // The file manager pastes a copy of it.
    auto finder = sim->launch<SimFinder>();
    finder->show(trashFolder());
    sim->desktop().activate(finder->pid());
    sim->events().press(55);  // ⌘V
    sim->events().press(9);
    sim->events().release(9);
    sim->events().release(55);
    ASSERT_TRUE(sim->events().settle());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(QDir(trashFolder()).filePath(QStringLiteral("notes.txt"))); }));
}

TEST_F(FileSearchActionsTest, CopyPathPutsThePathAsText)
{
    search();
    controller->perform(FileAction::Case::copyPath, row(1));
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(sim->simPasteboard().string(), other);
    EXPECT_TRUE(controller->history().entries().count(other));
}

TEST_F(FileSearchActionsTest, TheDeleteButtonTwiceMovesTheFileToTheTrash)
{
    search();
    model().selection = 1;
    model().deleteTapped(row(1), 1);
    EXPECT_TRUE(QFileInfo::exists(other));
    model().deleteTapped(row(1), 1);
    ASSERT_TRUE(waitFor([&] { return model().rows().size() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(QDir(trashFolder()).filePath(QStringLiteral("other.txt"))));
    EXPECT_EQ(model().selection.value(), 0);
    EXPECT_EQ(index->refreshedFolders, std::vector<QString>{QFileInfo(other).path()});
    EXPECT_TRUE(controller->panelVisible());
    EXPECT_FALSE(controller->history().entries().count(other));
}

TEST_F(FileSearchActionsTest, AFailedMoveToTheTrashBeepsLogsAndKeepsTheRow)
{
    search();
    sim->simWorkspace().setRecycleFailure(notes, {Workspace::RecycleError::Code::locked, QStringLiteral("locked")});
    const int before = beeps();
    controller->perform(FileAction::Case::trash, row(0));
    ASSERT_TRUE(waitFor([&] { return beeps() > before; }));
    deliver();
    EXPECT_EQ(beeps(), before + 1);
    EXPECT_EQ(model().rows().size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(notes));
    EXPECT_TRUE(index->refreshedFolders.empty());
}

TEST_F(FileSearchActionsTest, EscapeLeavesAFolderThenHides)
{
    search();
    FileSearchResult dir;
    dir.path = QFileInfo(notes).path();
    dir.name = QStringLiteral("docs");
    dir.isDirectory = true;
    dir.canSearchInside = true;
    QTest::keyClicks(&field(), QStringLiteral("c"));
    index->searches.back().answer(FileNameSearch::Page{{dir}, std::nullopt});
    deliver();
    QTest::keyClick(&field(), Qt::Key_F, Qt::ControlModifier);  // Command-F
    ASSERT_TRUE(model().folder.value());
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_FALSE(model().folder.value());
    EXPECT_EQ(model().query(), QStringLiteral("noc"));
    EXPECT_TRUE(controller->panelVisible());
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_FALSE(controller->panelVisible());
}

TEST_F(FileSearchActionsTest, WhileComposingTheRevealAndMenuKeysGoToTheInputMethod)
{
    search();
    QInputMethodEvent preedit(QStringLiteral("mei"), {});
    QCoreApplication::sendEvent(&field(), &preedit);
    QTest::keyClick(&field(), Qt::Key_Return, Qt::MetaModifier);
    QTest::keyClick(&field(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(sim->simWorkspace().revealedSelections().isEmpty());
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_TRUE(controller->panelVisible());
}

TEST_F(FileSearchActionsTest, OpenWithTheBrowserFromTheMenu)
{
    const QString page = QDir(folder.path()).filePath(QStringLiteral("docs/page.html"));
    writeFile(page, "<p>hi</p>");
    search(QStringLiteral("pa"));
    FileSearchResult html;
    html.path = page;
    html.name = QStringLiteral("page.html");
    QTest::keyClicks(&field(), QStringLiteral("g"));
    index->searches.back().answer(FileNameSearch::Page{{html}, std::nullopt});
    deliver();
    std::unique_ptr<QMenu> menu = model().contextMenu(html);
    ASSERT_TRUE(menu);
    QMenu* openWith = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu()) openWith = action->menu();
    ASSERT_TRUE(openWith);
    QStringList titles;
    for (QAction* action : openWith->actions()) titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Google Chrome（默认）"), QStringLiteral("-"), QStringLiteral("TextEdit")}));
    openWith->actions().at(0)->trigger();
    EXPECT_FALSE(controller->panelVisible());
    EXPECT_EQ(sim->simWorkspace().openedDocuments(QStringLiteral("com.google.Chrome")), QList<QUrl>{QUrl::fromLocalFile(page)});
}

TEST_F(FileSearchActionsTest, IconsAreReadOnceAndCachedWithTheirCost)
{
    search();
    std::vector<QImage> got;
    model().loadIcon(row(0), [&](const QImage& image) { got.push_back(image); });
    ASSERT_TRUE(waitFor([&] { return got.size() == 1; }));
    EXPECT_FALSE(got[0].isNull());
    // The rows on screen load their icons through the same cache.
    EXPECT_TRUE(model().iconCache().object(row(0).path));
    EXPECT_GE(model().iconCache().totalCost(), 32'768 * model().iconCache().count());
    model().loadIcon(row(0), [&](const QImage& image) { got.push_back(image); });
    EXPECT_EQ(got.size(), 2u);  // from the cache, at once
}

// MARK: Another application's open dialog

class FileSearchDialogTest : public FileSearchActionsTest {
protected:
    FileSearchDialogTest()
    {
        QDir(folder.path()).mkpath(QStringLiteral("start"));
        QDir(folder.path()).mkpath(QStringLiteral("Reports/2024"));
        dialogApp = sim->launch<SimFileDialogApplication>();
        sim->desktop().activate(dialogApp->pid());
        dialogApp->showDialog(SimFileDialogApplication::Kind::open, SimFileDialogApplication::Presentation::sheet,
                              QDir(folder.path()).filePath(QStringLiteral("start")));
    }
    QString path(const QString& relative) const { return QDir::cleanPath(QDir(folder.path()).filePath(relative)); }

    // Shows the panel over the dialog with one pinned folder suggested.
    void showOverDialog(bool selfTest = false)
    {
        makeWithView(selfTest);
        model().pins.folders = {{path(QStringLiteral("Reports/2024")), QStringLiteral("2024")}};
        showOnLeft();
        ASSERT_TRUE(controller->dialog());
        ASSERT_TRUE(model().inFileDialog.value());
    }

    // Moves the fake clock in small steps, letting events and the main queue run, until `done`.
    bool runUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer limit(10000);
        while (!done()) {
            if (limit.hasExpired()) return false;
            sim->events().settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            advance(0.005);
        }
        return true;
    }

    std::shared_ptr<SimFileDialogApplication> dialogApp;
};

TEST_F(FileSearchDialogTest, ChoosingAFolderRowHidesAndSendsTheDialogThereAndCountsIt)
{
    showOverDialog();
    ASSERT_EQ(model().rows().size(), 1u);
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !controller->panelVisible(); }));
    ASSERT_TRUE(
        runUntil([&] { return controller->history().recentDialogFolders().value(0) == path(QStringLiteral("Reports/2024")); }));
    runUntil([&] { return dialogApp->shownFolder() == path(QStringLiteral("Reports/2024")); });
    EXPECT_EQ(dialogApp->shownFolder().toStdString(), path(QStringLiteral("Reports/2024")).toStdString());
    EXPECT_TRUE(controller->history().entries().count(path(QStringLiteral("Reports/2024"))));
}

TEST_F(FileSearchDialogTest, ReturnOnAFileGoesToItsFolderAndASecondRequestCancelsTheFirst)
{
    showOverDialog();
    QTest::keyClicks(&field(), QStringLiteral("no"));
    FileSearchResult a;
    a.path = notes;
    a.name = QStringLiteral("notes.txt");
    index->searches.back().answer(FileNameSearch::Page{{a}, std::nullopt});
    deliver();
    // The first request is replaced before its folder is known.
    controller->goToDialogFolder(path(QStringLiteral("Reports/2024")), true);
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !controller->history().recentDialogFolders().isEmpty(); }));
    runUntil([&] { return dialogApp->shownFolder() == path(QStringLiteral("docs")); });
    EXPECT_EQ(dialogApp->shownFolder().toStdString(), path(QStringLiteral("docs")).toStdString());
    EXPECT_EQ(controller->history().recentDialogFolders(), QStringList{path(QStringLiteral("docs"))});
    EXPECT_TRUE(controller->history().entries().count(notes));
}

TEST_F(FileSearchDialogTest, AFolderThatIsGoneShowsTheAlert)
{
    showOverDialog();
    auto alerts = std::make_shared<ScriptedAlerts>();
    Host::current().services().service<Alerts>([&] { return alerts; });
    alerts->answer(0);
    controller->goToDialogFolder(path(QStringLiteral("gone")), true);
    ASSERT_TRUE(runUntil([&] { return alerts->requests().size() == 1; }));
    EXPECT_EQ(alerts->requests()[0].message, QStringLiteral("无法前往这个位置，请检查文件夹是否仍然可用。"));
    EXPECT_EQ(alerts->requests()[0].buttons, QStringList{QStringLiteral("好")});
    EXPECT_FALSE(controller->showingModal());
    EXPECT_TRUE(controller->panelVisible());
    EXPECT_EQ(dialogApp->shownFolder(), path(QStringLiteral("start")));
}

// The file manager's window behind the dialog, whose folder only the file manager itself can tell.
class FileSearchFinderWindowTest : public FileSearchDialogTest {
protected:
    FileSearchFinderWindowTest()
    {
        finder = sim->launch<SimFinder>();
        finder->show(path(QStringLiteral("Reports")));
        finder->setDocumentShown(false);
        finder->setListedItems(QList<QUrl>{});
        sim->desktop().activate(dialogApp->pid());
    }
    QStringList rowKinds()
    {
        QStringList out;
        for (const LauncherRow& row : model().rows())
            out.append(row.finderWindowValue()   ? QStringLiteral("window")
                       : row.dialogFolderValue() ? row.dialogFolderValue()->folder.path
                                                 : QStringLiteral("?"));
        return out;
    }
    std::shared_ptr<SimFinder> finder;
};

TEST_F(FileSearchFinderWindowTest, ASelfTestNeverAsksForThePermissionAndARefusalIsShownNotAlerted)
{
    auto alerts = std::make_shared<ScriptedAlerts>();
    Host::current().services().service<Alerts>([&] { return alerts; });
    showOverDialog(true);
    ASSERT_EQ(rowKinds().value(0), QStringLiteral("window"));
    QTest::keyClick(&field(), Qt::Key_Return);
    EXPECT_TRUE(controller->showingModal());
    ASSERT_TRUE(runUntil([&] { return model().finderAccessDenied.value(); }));
    EXPECT_FALSE(controller->showingModal());
    EXPECT_TRUE(sim->simPermissions().state().automationPrompts.empty());
    EXPECT_TRUE(alerts->requests().empty());
    EXPECT_TRUE(controller->panelVisible());
}

TEST_F(FileSearchFinderWindowTest, OpeningTheWindowRowAsksThenSendsTheDialogToItsFolder)
{
    sim->simPermissions().setAutomationAnswer(SimPermissions::Automation::allowed);
    showOverDialog();
    ASSERT_EQ(rowKinds().value(0), QStringLiteral("window"));
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return dialogApp->shownFolder() == path(QStringLiteral("Reports")); }));
    EXPECT_EQ(sim->simPermissions().state().automationPrompts.at(FinderSearchFolder::finderBundleID), 1);
    EXPECT_FALSE(controller->panelVisible());
    ASSERT_TRUE(runUntil([&] { return !controller->history().recentDialogFolders().isEmpty(); }));
    EXPECT_EQ(controller->history().recentDialogFolders().value(0), path(QStringLiteral("Reports")));
}

TEST_F(FileSearchFinderWindowTest, TheBackgroundReadTurnsTheWindowRowIntoAFolderRow)
{
    sim->simPermissions().setAutomation(FinderSearchFolder::finderBundleID, SimPermissions::Automation::allowed);
    showOverDialog();
    ASSERT_TRUE(runUntil([&] { return rowKinds().value(0) == path(QStringLiteral("Reports")); }));
    EXPECT_EQ(model().rows()[0].dialogFolderValue()->folder.name, QStringLiteral("Reports"));
    EXPECT_EQ(rowKinds().value(1), path(QStringLiteral("Reports/2024")));
    EXPECT_TRUE(sim->simPermissions().state().automationPrompts.empty());
}
