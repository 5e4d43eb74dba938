// The panel view read back through its widgets: the split, the history column's order, the search
// and filter rows, the menus, the editors and the footer, and the row menu.
#include "FrontTestSupport.h"

#include "Clipboard/Controller/ClipboardPanelWiring.h"
#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardPanelView.h"
#include "Platform/Pasteboard.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SearchField.h"
#include "Shared/UI/Symbol.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTabBar>

#include <future>

namespace panel_view_tests {

// The entries of a menu as text, "-" for a separator, "[x]" before a checked entry, "Title>" for a
// submenu, "(off)" after a disabled one.
QStringList entries(const QMenu& menu)
{
    QStringList list;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            list.append(QStringLiteral("-"));
            continue;
        }
        QString text = action->text();
        if (action->menu()) text += QLatin1Char('>');
        if (action->isChecked() || action->property("checkmark").toBool()) text.prepend(QStringLiteral("[x]"));
        if (!action->isEnabled()) text += QStringLiteral("(off)");
        list.append(text);
    }
    return list;
}

QAction* entry(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

ClipboardItem textItem(const QString& text)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::text;
    item.text = text;
    return item;
}

ClipboardItem imageItem()
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::image;
    return item;
}

ClipboardItem filesItem()
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItem::Kind::files;
    item.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    return item;
}

ConnectedSyncPeer peer(const QString& name)
{
    ConnectedSyncPeer p;
    p.deviceID = name + QStringLiteral("-id");
    p.deviceName = name;
    return p;
}

// The real file system, where reads of "history.json" wait until the test opens the gate.
class GatedHistoryFiles final : public ClipboardStoreFiles {
public:
    ReadResult read(const QString& path) override
    {
        if (QFileInfo(path).fileName() == QStringLiteral("history.json")) opened.wait_for(std::chrono::seconds(10));
        return real->read(path);
    }
    Status write(const QString& path, const QByteArray& data) override { return real->write(path, data); }
    Status copy(const QString& from, const QString& to) override { return real->copy(from, to); }
    Status rename(const QString& from, const QString& to) override { return real->rename(from, to); }
    Status remove(const QString& path) override { return real->remove(path); }
    std::optional<QStringList> list(const QString& folder) override { return real->list(folder); }
    Status createFolder(const QString& path) override { return real->createFolder(path); }

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();

private:
    std::shared_ptr<ClipboardStoreFiles> real = ClipboardStoreFiles::posix();
};
}  // namespace panel_view_tests

using namespace panel_view_tests;

class ClipboardPanelViewTest : public FrontTest {
protected:
    ClipboardPanelViewTest()
    {
        Symbol::setFolder(TestPaths::bundle() + QStringLiteral("/Contents/Resources/symbols"));
        model = std::make_unique<ClipboardPanelModel>(*store, sim->sharedPasteboard());
        deliver();
        model->isActive = true;
    }
    ClipboardPanelView& makeView(int width = 400, int height = 460, ClipboardPanelView::Hooks hooks = {})
    {
        view = std::make_unique<ClipboardPanelView>(*model, std::move(hooks));
        view->resize(width, height);
        view->show();
        settle();
        return *view;
    }
    // Lets the model publish and the layouts settle, then redraws.
    void settle()
    {
        deliver();
        if (view) {
            view->redraw();
            deliver();
            view->redraw();
        }
    }
    void open(bool above = false)
    {
        model->prepareForShow(above, false, false, false, std::nullopt);
        settle();
    }
    // Whether `widget` lies above `other` on screen.
    bool isAbove(QWidget* widget, QWidget* other) const
    {
        return widget->mapTo(view.get(), QPoint(0, 0)).y() < other->mapTo(view.get(), QPoint(0, 0)).y();
    }

    std::unique_ptr<ClipboardPanelModel> model;
    std::unique_ptr<ClipboardPanelView> view;
};

TEST_F(ClipboardPanelViewTest, ThePreviewSitsBesideTheListFrom743WideAndReplacesItBelow)
{
    addTexts({"一", "二"});
    struct Case {
        bool previewOpen;
        int width;
        bool listShown;
        int listWidth;  // 0: not checked
        bool paneShown;
        int paneWidth;
    };
    for (const Case& c : {Case{false, 743, true, 743, false, 0}, Case{true, 743, true, 400, true, 344},
                          Case{true, 900, true, 555, true, 344}, Case{true, 742, false, 0, true, 742}}) {
        SCOPED_TRACE(c.width);
        makeView(c.width);
        open();
        model->setPreviewOpen(c.previewOpen);
        settle();
        EXPECT_EQ(view->historyColumn()->isVisible(), c.listShown);
        if (c.listShown) {
            EXPECT_EQ(view->historyColumn()->width(), c.listWidth);
        }
        ASSERT_EQ(view->previewPane() != nullptr, c.paneShown);
        if (c.paneShown) {
            EXPECT_EQ(view->previewPane()->parentWidget()->width(), c.paneWidth);
            // The narrow pane shows the feedback itself.
            EXPECT_EQ(view->previewPane()->property("showsFeedback").toBool(), c.width < 743);
        }
        model->setPreviewOpen(false);
    }
}

TEST_F(ClipboardPanelViewTest, RowsFlipWhenThePanelOpensAboveTheCaret)
{
    addTexts({"一"});
    makeView();
    open(false);
    EXPECT_TRUE(isAbove(view->searchRow(), view->filterRow()));
    EXPECT_TRUE(isAbove(view->filterRow(), view->listSlot()));
    EXPECT_TRUE(isAbove(view->listSlot(), view->footer()));
    open(true);
    EXPECT_TRUE(isAbove(view->footer(), view->listSlot()));
    EXPECT_TRUE(isAbove(view->listSlot(), view->filterRow()));
    EXPECT_TRUE(isAbove(view->filterRow(), view->searchRow()));
}

TEST_F(ClipboardPanelViewTest, TheEmptyStateSaysWhyNothingIsListed)
{
    makeView();
    open();
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->emptySymbol(), QStringLiteral("doc.on.clipboard"));
    EXPECT_EQ(view->emptyTitle()->text(), QStringLiteral("还没有记录"));
    EXPECT_EQ(view->emptySubtitle()->text(), QStringLiteral("复制的文字、图片和文件会出现在这里"));

    addTexts({"你好"});
    const ClipboardGroup group = *store->addGroup(QStringLiteral("空组"));
    struct Case {
        std::function<void()> narrow;
        const char* subtitle;
    };
    for (const Case& c : {Case{[&] { model->setQuery(QStringLiteral("zzz")); }, "换个关键词，或者试试拼音首字母"},
                          Case{[&] { model->setActiveGroupID(group.id); }, "这个分组还没有记录"},
                          Case{[&] { model->setFilter(ClipboardFilter::images); }, "这个分类还没有记录"},
                          Case{[&] { model->setSourceApp(QStringLiteral("com.example.none")); }, "这个分类还没有记录"}}) {
        SCOPED_TRACE(c.subtitle);
        model->setQuery({});
        model->setActiveGroupID(std::nullopt);
        model->setFilter(ClipboardFilter::all);
        model->setSourceApp(std::nullopt);
        c.narrow();
        settle();
        EXPECT_TRUE(view->emptyState()->isVisible());
        EXPECT_EQ(view->emptySymbol(), QStringLiteral("magnifyingglass"));
        EXPECT_EQ(view->emptyTitle()->text(), QStringLiteral("没有找到"));
        EXPECT_EQ(view->emptySubtitle()->text(), QString::fromUtf8(c.subtitle));
    }
}

TEST_F(ClipboardPanelViewTest, WhileTheHistoryLoadsThePanelSaysSoAndThenListsIt)
{
    addTexts({"甲", "乙"});
    ASSERT_TRUE(store->saveNow());
    model.reset();
    auto files = std::make_shared<GatedHistoryFiles>();
    store = std::make_unique<ClipboardStore>(temp.path() + QStringLiteral("/Clipboard"), ClipboardStore::ReadImageText(), files,
                                             ClipboardStore::Loading::inBackground);
    history = store.get();
    model = std::make_unique<ClipboardPanelModel>(*store, sim->sharedPasteboard());
    deliver();
    model->isActive = true;
    makeView();
    open();
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_EQ(view->emptySymbol(), QStringLiteral("clock.arrow.circlepath"));
    EXPECT_EQ(view->emptyTitle()->text(), QStringLiteral("正在载入历史…"));
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
    QDir().mkpath(folder);
    EXPECT_TRUE(view->grab().toImage().save(folder + QStringLiteral("/panel-loading.png")));

    files->gate.set_value();
    QDeadlineTimer deadline(10000);
    while (store->isLoading() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_EQ(texts(model->results()), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

TEST_F(ClipboardPanelViewTest, TheCountNeeds325PointsAndGivesWayToTheArmedClearButton)
{
    addTexts({"一", "二", "三"});
    for (const auto& [width, shown] : {std::pair{356, false}, std::pair{357, true}}) {  // 16 of padding each side
        makeView(width);
        open();
        EXPECT_EQ(view->countLabel()->isVisible(), shown) << width;
        EXPECT_EQ(view->countLabel()->text(), QStringLiteral("3 条"));
    }
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("搜索剪贴板"));
    EXPECT_EQ(view->searchField()->toolTip(), QStringLiteral("搜索剪贴板，支持拼音、首字母和 @应用名"));

    // Armed: "再点一次清除", semibold, destructive, no count; back after 3.0 s.
    view->clearButton()->click();
    settle();
    EXPECT_EQ(view->clearButton()->text(), QStringLiteral("再点一次清除"));
    EXPECT_EQ(view->clearButton()->font().weight(), QFont::DemiBold);
    EXPECT_TRUE(std::get<ChipButtonStyle>(view->clearButton()->buttonStyle()).destructive);
    EXPECT_FALSE(view->countLabel()->isVisible());
    sim->clock().advance(2.9);
    settle();
    EXPECT_EQ(view->clearButton()->text(), QStringLiteral("再点一次清除"));
    sim->clock().advance(0.2);
    settle();
    EXPECT_EQ(view->clearButton()->text(), QStringLiteral("全部清除"));
    EXPECT_FALSE(std::get<ChipButtonStyle>(view->clearButton()->buttonStyle()).destructive);
    EXPECT_TRUE(view->countLabel()->isVisible());

    // A second click while armed clears the history.
    view->clearButton()->click();
    view->clearButton()->click();
    settle();
    EXPECT_TRUE(store->items().empty());
    EXPECT_FALSE(view->clearButton()->isVisible());
}

TEST_F(ClipboardPanelViewTest, TheClearButtonIsAbsentWhileTheListIsNarrowedAndBothClicksGoToTheHook)
{
    addTexts({"一"});
    int taps = 0;
    ClipboardPanelView::Hooks hooks;
    hooks.clearTapped = [&] {
        ++taps;
        model->setConfirmingClear(!model->confirmingClear());
    };
    makeView(400, 460, hooks);
    open();
    EXPECT_TRUE(view->clearButton()->isVisible());
    view->clearButton()->click();
    settle();
    view->clearButton()->click();
    EXPECT_EQ(taps, 2);

    for (const auto& narrow : std::vector<std::function<void()>>{[&] { model->setQuery(QStringLiteral("一")); },
                                                                 [&] { model->setFilter(ClipboardFilter::text); },
                                                                 [&] { model->setSourceApp(QStringLiteral("com.example.a")); }}) {
        model->setQuery({});
        model->setFilter(ClipboardFilter::all);
        model->setSourceApp(std::nullopt);
        narrow();
        settle();
        EXPECT_FALSE(view->clearButton()->isVisible());
    }
}

TEST_F(ClipboardPanelViewTest, TheSourceMenuListsTheApplicationsAndResetsToAllSources)
{
    makeView();
    open();
    EXPECT_FALSE(view->sourceButton()->isVisible());
    for (const char* app : {"com.example.b&c", "com.example.a"})
        history->add(textCapture(QString::fromUtf8(app), QString::fromUtf8(app)), 200, 0, false, now());
    deliver();
    model->setSourceApp(QStringLiteral("com.example.a"));
    settle();
    ASSERT_EQ(model->sourceApps().size(), 2u);
    EXPECT_TRUE(view->sourceButton()->isVisible());
    EXPECT_EQ(view->sourceSymbol(), QStringLiteral("line.3.horizontal.decrease.circle.fill"));
    QMenu menu;
    view->fillSourceMenu(menu);
    const QStringList list = entries(menu);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], QStringLiteral("所有来源"));
    EXPECT_EQ(list.filter(QStringLiteral("[x]")).size(), 1);
    EXPECT_FALSE(list[0].startsWith(QStringLiteral("[x]")));
    menu.actions()[0]->trigger();
    settle();
    EXPECT_FALSE(model->sourceApp());
    EXPECT_EQ(view->sourceSymbol(), QStringLiteral("line.3.horizontal.decrease"));
}

TEST_F(ClipboardPanelViewTest, TheGroupMenuListsGroupsWithCountsAndTheDefaultTabChecks)
{
    makeView();
    open();
    {
        QMenu menu;
        view->fillGroupMenu(menu);
        EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("新建分组…"), QStringLiteral("-"),
                                              QStringLiteral("打开时默认显示此栏"), QStringLiteral("打开时记住上次查看的栏")}));
    }
    addTexts({"一", "二", "三"});
    const ClipboardGroup ab = *store->addGroup(QStringLiteral("A&B"));
    const ClipboardGroup work = *store->addGroup(QStringLiteral("工作"));
    store->setGroup(work.id, {idOf(QStringLiteral("一")), idOf(QStringLiteral("二")), idOf(QStringLiteral("三"))});
    deliver();
    model->setActiveGroupID(work.id);
    settle();
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_EQ(view->groupNameLabel()->text(), QStringLiteral("工作"));
    EXPECT_FALSE(view->filterTabs()->isVisible());
    QMenu menu;
    view->fillGroupMenu(menu);
    EXPECT_EQ(entries(menu),
              (QStringList{QStringLiteral("自定义分组(off)"), QStringLiteral("A&&B"), QStringLiteral("[x]工作 (3)"),
                           QStringLiteral("-"), QStringLiteral("重命名当前分组…"), QStringLiteral("删除当前分组（保留条目）"),
                           QStringLiteral("-"), QStringLiteral("新建分组…"), QStringLiteral("快速查找分组（⌘G）"),
                           QStringLiteral("-"), QStringLiteral("打开时默认显示此栏"), QStringLiteral("打开时记住上次查看的栏")}));

    // Default tab twice on the same tab: back to "all"; then the check marks.
    entry(menu, QStringLiteral("打开时默认显示此栏"))->trigger();
    EXPECT_EQ(model->defaultOpenFilter(), QStringLiteral("group:") + work.id.toString(QUuid::WithoutBraces).toUpper());
    {
        QMenu again;
        view->fillGroupMenu(again);
        EXPECT_TRUE(entry(again, QStringLiteral("打开时默认显示此栏"))->property("checkmark").toBool());
        entry(again, QStringLiteral("打开时默认显示此栏"))->trigger();
    }
    EXPECT_EQ(model->defaultOpenFilter(), QStringLiteral("all"));
    entry(menu, QStringLiteral("打开时记住上次查看的栏"))->trigger();
    {
        QMenu last;
        view->fillGroupMenu(last);
        EXPECT_TRUE(entry(last, QStringLiteral("打开时记住上次查看的栏"))->property("checkmark").toBool());
        EXPECT_FALSE(entry(last, QStringLiteral("打开时默认显示此栏"))->property("checkmark").toBool());
    }

    // Deleting the open group keeps its records, shows the undo hint and leaves the group.
    entry(menu, QStringLiteral("删除当前分组（保留条目）"))->trigger();
    deliver();
    settle();
    EXPECT_EQ(store->items().size(), 3u);
    EXPECT_EQ(model->copyFeedback(), QStringLiteral("已删除分组，按 ⌘Z 可撤销"));
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_TRUE(view->filterTabs()->isVisible());

    view->backButton()->click();  // hidden: nothing to leave
    model->setActiveGroupID(ab.id);
    settle();
    view->backButton()->click();
    settle();
    EXPECT_FALSE(model->activeGroupID());
}

TEST_F(ClipboardPanelViewTest, EditorsDisableTheFilterRowAndShowTheirModes)
{
    addTexts({"一"});
    makeView();
    open();
    EXPECT_TRUE(view->filterRow()->isEnabled());
    using Mode = ClipboardPanelModel::GroupEditorMode;
    struct Case {
        std::optional<Mode> mode;
        const char* symbol;
        const char* placeholder;
    };
    for (const Case& c : {Case{Mode::create({}), "folder.badge.plus", "输入新分组名称"},
                          Case{Mode::rename(QUuid::createUuid()), "folder.badge.plus", "输入新的分组名称"},
                          Case{Mode::find(), "folder.badge.magnifyingglass", "输入分组名称（回车进入）"}}) {
        model->setGroupEditorMode(c.mode);
        settle();
        EXPECT_TRUE(view->groupEditor()->isVisible());
        EXPECT_FALSE(view->searchControls()->isVisible());
        EXPECT_FALSE(view->filterRow()->isEnabled());
        EXPECT_FALSE(view->pasteButton()->isVisible());
        EXPECT_EQ(view->groupEditorSymbol(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(view->groupField()->placeholderText(), QString::fromUtf8(c.placeholder));
    }
    EXPECT_EQ(ClipboardPanelView::groupPlaceholder(std::nullopt), QString());
    model->setGroupEditorMode(std::nullopt);

    // The note editor: a colour clicked twice leaves no colour and the symbol secondary.
    model->setNoteItem(store->items().front());
    settle();
    EXPECT_TRUE(view->noteEditor()->isVisible());
    const QColor secondary = view->noteSymbolColor();
    view->noteColorButtons()[0]->click();
    settle();
    EXPECT_EQ(model->noteColorDraft(), ClipboardNoteColor(ClipboardNoteColor::red));
    EXPECT_NE(view->noteSymbolColor(), secondary);
    EXPECT_TRUE(view->noteColorButtons()[0]->isChecked());
    view->noteColorButtons()[0]->click();
    settle();
    EXPECT_FALSE(model->noteColorDraft());
    EXPECT_EQ(view->noteSymbolColor(), secondary);
    EXPECT_EQ(view->noteColorButtons()[6]->toolTip(), QStringLiteral("灰色"));
}

TEST_F(ClipboardPanelViewTest, TheFooterStatusFollowsItsPrecedence)
{
    addTexts({"一", "二", "三"});
    makeView(600);
    open();
    EXPECT_EQ(view->statusText(), QStringLiteral("↑↓ 选择|⌘Y 预览"));
    model->setSyncRunning(true);
    model->setOnlinePeers({peer(QStringLiteral("书房")), peer(QStringLiteral("客厅"))});
    settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("已连接 2 台|⌘Y 预览"));
    EXPECT_EQ(view->badge()->toolTip(), QStringLiteral("在线设备：书房、客厅"));
    model->setRecordingPaused(true);
    settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("记录已暂停"));
    model->setIsWindowPinned(true);
    settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("已钉住 · 连续粘贴"));
    model->setBatchIDs({idOf(QStringLiteral("一")), idOf(QStringLiteral("二")), idOf(QStringLiteral("三"))});
    settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("已选 3 条|分隔：换行"));
    EXPECT_EQ(view->pasteButton()->text(), QStringLiteral("合并粘贴"));
    EXPECT_TRUE(view->clearBatchButton()->isVisible());
    model->setCanUndo(true);
    model->showFeedback(QStringLiteral("已删除"), false);
    settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("已删除|撤销"));

    // Narrow: the arrow hint goes first.
    model->clearFeedback();
    model->setBatchIDs({});
    model->setIsWindowPinned(false);
    model->setRecordingPaused(false);
    model->setSyncRunning(false);
    makeView(200);
    open();
    EXPECT_EQ(view->statusText(), QStringLiteral("⌘Y 预览"));
}

// The undo notice after a deletion sits whole before its undo chip, which never covers it.
TEST_F(ClipboardPanelViewTest, TheUndoNoticeIsDrawnWholeBeforeItsChip)
{
    addTexts({"一", "二"});
    makeView(400);
    open();
    model->setCanUndo(true);
    model->showFeedback(L("已删除，按 ⌘Z 可撤销"), false);
    settle();
    QLabel* notice = view->feedbackLabel();
    StyledButton* undo = view->undoButton();
    ASSERT_TRUE(notice->isVisible() && undo->isVisible());
    const QRect text = notice->geometry();
    EXPECT_GE(text.width(), notice->fontMetrics().horizontalAdvance(notice->text())) << notice->text().toStdString();
    EXPECT_GE(undo->geometry().left(), text.right()) << "the chip covers the notice";
}

TEST_F(ClipboardPanelViewTest, TheBadgeTellsTheSharingState)
{
    addTexts({"一"});
    makeView(600);
    open();
    model->setSyncRunning(true);
    struct Case {
        bool paused;
        int peers;
        const char* text;
        const char* tip;
    };
    for (const Case& c : {Case{true, 2, "共享已暂停", "在线设备：p0、p1"}, Case{false, 1, "已连接 1 台", "在线设备：p0"},
                          Case{false, 0, "等待设备", "跨设备剪贴板共享"}}) {
        std::vector<ConnectedSyncPeer> peers;
        for (int i = 0; i < c.peers; ++i) peers.push_back(peer(QStringLiteral("p%1").arg(i)));
        model->setSyncPaused(c.paused);
        model->setOnlinePeers(peers);
        settle();
        EXPECT_EQ(view->badgeLabel()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(view->badge()->toolTip(), QString::fromUtf8(c.tip));
    }
    EXPECT_LT(view->badgeDotColor().alphaF(), 0.5);  // waiting: the faint dot
}

TEST_F(ClipboardPanelViewTest, TheSeparatorChipCyclesAndThePasteButtonNamesWhatItDoes)
{
    addTexts({"一", "二"});
    makeView(600);
    open();
    std::vector<ClipboardBatchSeparator> reported;
    model->onBatchSeparatorChanged = [&](ClipboardBatchSeparator s) { reported.push_back(s); };
    model->setBatchIDs({idOf(QStringLiteral("一"))});
    settle();
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        view->separatorChip()->click();
        settle();
        seen.append(view->separatorChip()->text());
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("分隔：空格"), QStringLiteral("分隔：逗号"), QStringLiteral("分隔：Tab"),
                                 QStringLiteral("分隔：不分隔"), QStringLiteral("分隔：换行")}));
    ASSERT_EQ(reported.size(), 5u);
    EXPECT_EQ(reported.back(), ClipboardBatchSeparator(ClipboardBatchSeparator::newline));

    view->clearBatchButton()->click();
    settle();
    EXPECT_TRUE(model->batchIDs().empty());
    model->setPastePlainByDefault(true);
    settle();
    EXPECT_EQ(view->pasteButton()->text(), QStringLiteral("纯文本粘贴"));
    model->setPastePlainByDefault(false);
    settle();
    EXPECT_EQ(view->pasteButton()->text(), QStringLiteral("粘贴"));
    EXPECT_TRUE(view->pasteButton()->isEnabled());
    model->setQuery(QStringLiteral("不存在"));
    model->setPastePlainByDefault(true);
    settle();
    EXPECT_EQ(view->pasteButton()->text(), QStringLiteral("粘贴"));
    EXPECT_FALSE(view->pasteButton()->isEnabled());

    // The undo button restores and says so.
    model->setQuery({});
    store->deleteItems({idOf(QStringLiteral("一"))});
    deliver();
    model->showFeedback(QStringLiteral("已删除"), false);
    settle();
    ASSERT_TRUE(view->undoButton()->isVisible());
    view->undoButton()->click();
    deliver();
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(model->copyFeedback(), QStringLiteral("已撤销删除"));
}

TEST_F(ClipboardPanelViewTest, TheTabsShrinkToTheFirstSizeThatFits)
{
    addTexts({"一"});
    for (const auto& [width, size] : {std::pair{700, ControlSize::regular}, std::pair{150, ControlSize::mini}}) {
        makeView(width);
        open();
        EXPECT_EQ(view->filterTabs()->property("controlSize").toInt(), int(size)) << width;
    }
    view->filterTabs()->tabBarClicked(2);
    EXPECT_EQ(model->filter(), ClipboardFilter(ClipboardFilter::links));
}

TEST_F(ClipboardPanelViewTest, TheRowMenuFollowsTheTargetsAndTheRecord)
{
    makeView();
    open();
    ClipboardItem a = textItem(QStringLiteral("甲"));
    ClipboardItem b = textItem(QStringLiteral("乙"));
    ClipboardItem files = filesItem();
    ClipboardItem picture = imageItem();
    std::vector<ClipboardItem> batch{a, b};
    ClipboardPanelView::Hooks& hooks = view->hooks();
    hooks.activeItemsForAction = [&] { return batch; };
    const QString sep = QStringLiteral("-");

    struct Case {
        const char* name;
        std::function<void()> arrange;
        ClipboardItem item;
        bool inBatch;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"a batch of two texts",
         [&] {
             model->setBatchIDs({a.id, b.id});
         },
         a,
         true,
         {"合并粘贴 2 条", "保存 2 条为文件…", "合并保存为一个文件…", sep, "固定", "分组>", sep, "删除 2 条\t⌘⌫"}},
        {"a files record among the targets",
         [&] {
             batch = {a, files};
             model->setBatchIDs({a.id, files.id});
         },
         a,
         true,
         {"合并粘贴 2 条", "保存 2 条为文件…", sep, "固定", "分组>", sep, "删除 2 条\t⌘⌫"}},
        {"a batch of one",
         [&] {
             batch = {a};
             model->setBatchIDs({a.id});
         },
         a,
         true,
         {"粘贴", "粘贴为纯文本", "复制", "修改文字…", "贴到屏幕", "从合并粘贴移除", "保存为文件…", sep, "遮住内容", "添加备注…",
          "固定", "分组>", sep, "删除\t⌘⌫"}},
        {"a right-click outside the batch",
         [&] {
             model->setBatchIDs({a.id, b.id});
         },
         files,
         false,
         {"粘贴", "复制", "在访达中显示", "保存为文件…", sep, "遮住内容", "添加备注…", "固定", "分组>", sep, "删除\t⌘⌫"}},
        {"a picture, plain text by default, one device online",
         [&] {
             model->setBatchIDs({});
             model->setPastePlainByDefault(true);
             model->setOnlinePeers({peer(QStringLiteral("R&D 机"))});
         },
         picture,
         false,
         {"粘贴", "复制", "用预览打开", "复制图中文字", "编辑标注…", "贴到屏幕", "保存为文件…", "发送到设备>", sep, "遮住内容",
          "添加备注…", "固定", "分组>", sep, "删除\t⌘⌫"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        QMenu menu;
        view->fillRowMenu(menu, c.item, c.inBatch);
        EXPECT_EQ(entries(menu), c.expected);
    }

    // One device: no "all devices" entry, the name escaped.
    QMenu pictureMenu;
    view->fillRowMenu(pictureMenu, picture, false);
    EXPECT_EQ(entries(*entry(pictureMenu, QStringLiteral("发送到设备"))->menu()), QStringList{QStringLiteral("R&&D 机")});

    // Rich text: plain by default keeps "保留格式粘贴"; a masked text has no edit or float.
    ClipboardItem rich = textItem(QStringLiteral("富文本"));
    rich.extraFiles[QStringLiteral("public.rtf")] = QStringLiteral("x.rtf");
    rich.masked = true;
    QMenu richMenu;
    view->fillRowMenu(richMenu, rich, false);
    EXPECT_EQ(entries(richMenu).mid(0, 3),
              (QStringList{QStringLiteral("纯文本粘贴"), QStringLiteral("保留格式粘贴"), QStringLiteral("复制")}));
    EXPECT_FALSE(entry(richMenu, QStringLiteral("修改文字…")));
    EXPECT_TRUE(entry(richMenu, QStringLiteral("显示内容")));
    model->setPastePlainByDefault(false);
    std::vector<ClipboardItem> pasted;
    model->onPaste = [&](const ClipboardItem& item) { pasted.push_back(item); };
    QMenu richOff;
    view->fillRowMenu(richOff, rich, false);
    EXPECT_FALSE(entry(richOff, QStringLiteral("保留格式粘贴")));
    entry(richOff, QStringLiteral("粘贴为纯文本"))->trigger();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_TRUE(pasted[0].extraFiles.empty());
}

TEST_F(ClipboardPanelViewTest, RowMenuActionsReachTheStoreAndTheCallbacks)
{
    addTexts({"甲", "乙", "丙"});
    makeView();
    open();
    const ClipboardGroup ab = *store->addGroup(QStringLiteral("A&B"));
    deliver();
    const ClipboardItem first = store->items().front();
    const QUuid ida = idOf(QStringLiteral("甲")), idb = idOf(QStringLiteral("乙"));

    // Saving: merged true and false to the same callback.
    std::vector<bool> merges;
    model->onSaveFiles = [&](const std::vector<ClipboardItem>& items, bool merged) {
        merges.push_back(merged);
        EXPECT_EQ(items.size(), 2u);
    };
    model->setBatchIDs({ida, idb});
    store->togglePin(idb);
    deliver();
    auto batchItems = [&] {
        std::vector<ClipboardItem> items;
        for (const QUuid& id : {ida, idb})
            for (const ClipboardItem& item : store->items())
                if (item.id == id) items.push_back(item);
        return items;
    };
    view->hooks().activeItemsForAction = batchItems;
    QMenu batchMenu;
    view->fillRowMenu(batchMenu, batchItems()[0], true);
    entry(batchMenu, QStringLiteral("合并保存为一个文件…"))->trigger();
    entry(batchMenu, QStringLiteral("保存 2 条为文件…"))->trigger();
    EXPECT_EQ(merges, (std::vector<bool>{true, false}));

    // Batch pinning brings every target to the state the title names.
    entry(batchMenu, QStringLiteral("固定"))->trigger();
    for (const ClipboardItem& item : batchItems()) EXPECT_TRUE(item.pinned);

    // Groups: the submenu lists "A&B" as such, moves the targets and says where.
    QMenu* groups = entry(batchMenu, QStringLiteral("分组"))->menu();
    EXPECT_EQ(entries(*groups), (QStringList{QStringLiteral("A&&B"), QStringLiteral("-"), QStringLiteral("移到新分组…")}));
    groups->actions()[0]->trigger();
    EXPECT_EQ(model->copyFeedback(), QStringLiteral("已移到分组“A&B”"));
    for (const ClipboardItem& item : batchItems()) EXPECT_EQ(item.groupID, ab.id);
    QMenu again;
    view->fillRowMenu(again, batchItems()[0], true);
    EXPECT_EQ(
        entries(*entry(again, QStringLiteral("分组"))->menu()),
        (QStringList{QStringLiteral("[x]A&&B"), QStringLiteral("-"), QStringLiteral("移到新分组…"), QStringLiteral("移出分组")}));

    // Moving in the open group: "上移" on the lower row swaps the two, below the caret (−1) and
    // above it (+1, the list drawn upside down).
    view->hooks().canReorderCurrentList = [] { return true; };
    model->setBatchIDs({});
    model->setActiveGroupID(ab.id);
    deliver();
    for (bool above : {false, true}) {
        model->setOpensAbove(above);
        const QStringList before = texts(model->results());
        ASSERT_EQ(before.size(), 2);
        const ClipboardItem lower = model->results()[above ? 0 : 1];
        QMenu menu;
        view->fillRowMenu(menu, lower, false);
        const QStringList list = entries(menu);
        EXPECT_EQ(list.indexOf(QStringLiteral("下移")), list.indexOf(QStringLiteral("上移")) + 1);
        entry(menu, QStringLiteral("上移"))->trigger();
        deliver();
        EXPECT_EQ(texts(model->results()), (QStringList{before[1], before[0]})) << above;
    }
    model->setActiveGroupID(std::nullopt);
    deliver();

    // Single delete: the record alone, with its undo hint.
    QMenu single;
    view->fillRowMenu(single, first, false);
    entry(single, QStringLiteral("删除\t⌘⌫"))->trigger();
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(model->copyFeedback(), QStringLiteral("已删除，按 ⌘Z 可撤销"));
}

TEST(ClipboardMenuText, AmpersandsAreShownAsTheyAre)
{
    EXPECT_EQ(clipboardMenuText(QStringLiteral("A&B")), QStringLiteral("A&&B"));
    QMenu menu;
    QAction* action = menu.addAction(clipboardMenuText(QStringLiteral("A&B")));
    EXPECT_EQ(action->iconText(), QStringLiteral("A&B"));
}

// The panel as a reviewer sees it, into build/screenshots/clipboard/: below and above the caret,
// the armed clear button, the two empty states, a batch with its separator chip, the note editor,
// the group editor finding a group and the preview beside the list. Checks that every control of
// the search row lies inside the panel.
TEST_F(ClipboardPanelViewTest, Screenshots)
{
    const QString folder = QDir::cleanPath(TestPaths::bundle() + QStringLiteral("/../screenshots/clipboard"));
    QDir().mkpath(folder);
    const auto shoot = [&](const QString& name) {
        settle();
        for (QWidget* control : {static_cast<QWidget*>(view->clearButton()), static_cast<QWidget*>(view->pinButton())})
            if (control->isVisible()) {
                const QRect inPanel(control->mapTo(view.get(), QPoint(0, 0)), control->size());
                EXPECT_TRUE(view->rect().contains(inPanel)) << name.toStdString();
            }
        ASSERT_TRUE(view->grab().toImage().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    // The panel as the controller builds it: the view with its operations and the history list.
    const auto makeRealView = [&](int width) {
        makeView(width, 460, clipboardPanelHooks(*model));
        auto* list = new ClipboardHistoryList(*model);
        connectHistoryList(*list, *view);
        view->setHistoryList(list);
        settle();
    };
    makeRealView(400);
    open();
    shoot(QStringLiteral("panel-empty"));
    model->setQuery(QStringLiteral("没有这个"));
    shoot(QStringLiteral("panel-nothing-found"));
    model->setQuery({});
    addTexts({"你好，世界", "https://example.com/文档", "会议纪要：周三下午三点"});
    const ClipboardGroup group = *store->addGroup(QStringLiteral("工作"));
    (void)group;
    deliver();
    open(false);
    shoot(QStringLiteral("panel-below-caret"));
    open(true);
    shoot(QStringLiteral("panel-above-caret"));
    open(false);
    view->clearButton()->click();
    shoot(QStringLiteral("panel-clear-armed"));
    model->cancelClear();
    model->setBatchIDs({idOf(QStringLiteral("你好，世界")), idOf(QStringLiteral("会议纪要：周三下午三点"))});
    shoot(QStringLiteral("panel-batch"));
    model->setBatchIDs({});
    model->setNoteItem(store->items().front());
    model->setNoteColorDraft(ClipboardNoteColor(ClipboardNoteColor::blue));
    shoot(QStringLiteral("panel-note-editor"));
    model->setNoteItem(std::nullopt);
    model->setGroupEditorMode(ClipboardPanelModel::GroupEditorMode::find());
    shoot(QStringLiteral("panel-group-find"));
    model->setGroupEditorMode(std::nullopt);
    // The menus as they open (drawn on their own: the list's rows come with the list).
    for (const auto& [name, fill] : std::vector<std::pair<QString, std::function<void(QMenu&)>>>{
             {QStringLiteral("menu-row"), [&](QMenu& m) { view->fillRowMenu(m, store->items().front(), false); }},
             {QStringLiteral("menu-group"), [&](QMenu& m) { view->fillGroupMenu(m); }}}) {
        QMenu menu;
        fill(menu);
        menu.adjustSize();
        ASSERT_TRUE(menu.grab().toImage().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    makeRealView(744);
    open();
    model->setPreviewOpen(true);
    shoot(QStringLiteral("panel-preview-wide"));
    makeRealView(400);
    open();
    model->setPreviewOpen(true);
    shoot(QStringLiteral("panel-preview-narrow"));
}
