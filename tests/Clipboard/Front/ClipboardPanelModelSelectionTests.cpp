#include "FrontTestSupport.h"

#include "Platform/Pasteboard.h"
#include "Platform/Sim/MemoryPasteboard.h"
#include "Shared/Localization.h"
#include "support/ImageFixtures.h"
#include "support/WaitUntil.h"

// The model's selection, batch, paste, editor, group, clear and delete operations, over a store on
// the simulated host; what leaves the model is recorded from its callback members.
class PanelModelOperationsTest : public FrontTest {
protected:
    void SetUp() override
    {
        model = std::make_unique<ClipboardPanelModel>(*store, sim->sharedPasteboard());
        model->onPaste = [this](const ClipboardItem& item) { pasted.push_back(item); };
        model->onPasteBatch = [this](const std::vector<ClipboardItem>& items) { batches.push_back(texts(items)); };
        model->onPasteFilesBatch = [this](const std::vector<ClipboardItem>& items) { fileBatches.push_back(items.size()); };
        deliver();
    }
    void open(bool opensAbove = false)
    {
        model->isActive = true;
        model->prepareForShow(opensAbove, false, false, false, std::nullopt);
    }
    // Rows in list order: "r0" is the newest.
    void addRows(int count)
    {
        for (int i = count - 1; i >= 0; --i) addTexts({QStringLiteral("r%1").arg(i).toUtf8().constData()});
    }
    QUuid addFiles(const QString& fingerprint, bool remote = false)
    {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::files;
        if (remote) {
            RemoteFileInfo info;
            info.transferID = QUuid::createUuid();
            capture.remoteFiles = info;
        } else {
            capture.fileURLs = QList<QUrl>{QUrl::fromLocalFile(temp.path())};
        }
        capture.fingerprint = fingerprint;
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
        return history->items().back().id;
    }
    QUuid addImage()
    {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::image;
        capture.png = QByteArray::fromHex("89504e470d0a1a0a");
        capture.imageSize = Size(1, 1);
        capture.fingerprint = QStringLiteral("image");
        sim->clock().advance(1);
        history->add(capture, 200, 0, false, now());
        return history->items().back().id;
    }
    const ClipboardItem& row(int index) { return model->results().at(std::size_t(index)); }
    QStringList batchTexts()
    {
        QStringList out;
        for (const QUuid& id : model->batchIDs())
            for (const ClipboardItem& item : history->items())
                if (item.id == id) out.append(item.text.value_or(QStringLiteral("<files>")));
        return out;
    }
    ClipboardItem stored(const QUuid& id)
    {
        for (const ClipboardItem& item : history->items())
            if (item.id == id) return item;
        return {};
    }

    std::unique_ptr<ClipboardPanelModel> model;
    std::vector<ClipboardItem> pasted;
    std::vector<QStringList> batches;
    std::vector<std::size_t> fileBatches;
};

TEST_F(PanelModelOperationsTest, MovementFollowsTheArrowOnScreenAndStopsAtTheEnds)
{
    struct Case {
        const char* name;
        bool opensAbove;
        int from;
        std::vector<int> deltas;
        int selection;
    };
    const std::vector<Case> cases{
        {"down from the top", false, 0, {1, 1}, 2},
        {"past the last row", false, 3, {1, 1}, 4},
        {"up from row 0", false, 0, {-1}, 0},
        {"above the caret, up from row 0 goes to row 1", true, 0, {-1}, 1},
        {"above the caret, down from row 0 stays", true, 0, {1}, 0},
    };
    addRows(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.opensAbove);
        model->setSelection(c.from);
        model->batchAnchorIndex = 2;
        for (int delta : c.deltas) model->move(delta);
        EXPECT_EQ(model->selection(), c.selection);
        EXPECT_FALSE(model->batchAnchorIndex);
    }

    // An empty list: nothing changes, not even the anchor.
    history->deleteItems([&] {
        std::vector<QUuid> ids;
        for (const ClipboardItem& item : history->items()) ids.push_back(item.id);
        return ids;
    }());
    open();
    model->batchAnchorIndex = 3;
    model->move(1);
    EXPECT_EQ(model->batchAnchorIndex, 3);
}

TEST_F(PanelModelOperationsTest, BatchRangesGrowFromTheAnchorAndLeaveOutWhatCannotBeBatched)
{
    addTexts({"t2", "t1"});
    addImage();
    addFiles(QStringLiteral("remote"), true);
    addTexts({"r1", "r0"});  // rows: r0, r1, remote files, image, t1, t2
    open();
    ASSERT_EQ(model->results().size(), 6u);

    // Command-click: images and remote files never join; a second click takes a record out.
    model->toggleBatch(row(3));
    model->toggleBatch(row(2));
    EXPECT_TRUE(model->batchIDs().empty());
    model->toggleBatch(row(5));
    model->toggleBatch(row(0));
    EXPECT_EQ(batchTexts(), (QStringList{QStringLiteral("t2"), QStringLiteral("r0")}));
    model->toggleBatch(row(5));
    EXPECT_EQ(batchTexts(), QStringList{QStringLiteral("r0")});
    EXPECT_EQ(model->batchAnchorIndex, 5);

    // Shift-click from row 1 (no anchor) to row 5: the batchable rows between, in list order.
    open();
    model->setSelection(1);
    model->selectBatchRange(row(5));
    EXPECT_EQ(model->selection(), 5);
    EXPECT_EQ(model->batchAnchorIndex, 1);
    EXPECT_EQ(batchTexts(), (QStringList{QStringLiteral("r1"), QStringLiteral("t1"), QStringLiteral("t2")}));

    // Shift+Down twice then Shift+Up from row 3: rows 3 and 4; Shift+Down on the last row stays.
    open();
    model->setSelection(3);
    model->extendSelection(1);
    model->extendSelection(1);
    model->extendSelection(-1);
    EXPECT_EQ(model->selection(), 4);
    EXPECT_EQ(batchTexts(), QStringList{QStringLiteral("t1")});
    model->extendSelection(1);
    model->extendSelection(1);
    EXPECT_EQ(model->selection(), 5);
    EXPECT_EQ(batchTexts(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
}

TEST_F(PanelModelOperationsTest, AnAnchorLeftPastTheEndOfAShorterListIsClamped)
{
    addRows(3);
    open();
    model->setSelection(2);
    model->toggleBatch(row(2));  // anchor 2
    model->setBatchIDs({});
    history->deleteItems({row(2).id});
    deliver();
    model->refresh(true);
    ASSERT_EQ(model->results().size(), 2u);
    model->setSelection(1);
    model->extendSelection(-1);  // anchor 2 is past the end: it becomes 1
    EXPECT_EQ(model->selection(), 0);
    EXPECT_EQ(model->batchAnchorIndex, 1);
    EXPECT_EQ(model->batchIDs().size(), 2u);
    EXPECT_EQ(batchTexts(), (QStringList{QStringLiteral("r0"), QStringLiteral("r1")}));
    model->batchAnchorIndex = 9;
    model->selectBatchRange(row(0));
    EXPECT_EQ(model->batchAnchorIndex, 1);
}

TEST_F(PanelModelOperationsTest, SelectAllLeavesOutPinnedAndGroupedRecordsOutsideAGroup)
{
    addRows(4);
    addImage();
    open();
    const std::optional<ClipboardGroup> group = history->addGroup(QStringLiteral("工作"));
    history->togglePin(idOf(QStringLiteral("r0")));
    history->setGroup(group->id, {idOf(QStringLiteral("r1")), idOf(QStringLiteral("r2"))});
    history->togglePin(idOf(QStringLiteral("r2")));
    model->refresh(false);
    model->selectAllVisible();
    EXPECT_EQ(batchTexts(), QStringList{QStringLiteral("r3")});

    model->selectGroup(group->id);
    model->selectAllVisible();
    QStringList inGroup = batchTexts();
    inGroup.sort();
    EXPECT_EQ(inGroup, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
}

TEST_F(PanelModelOperationsTest, PastingRoutesRecordsAndTheirPlainCopies)
{
    ClipboardCapture rich = textCapture(QStringLiteral("rich"));
    rich.extras = {{QStringLiteral("public.html"), "<b>rich</b>"}};
    history->add(rich, 200, 0, false, now());
    const QUuid richID = idOf(QStringLiteral("rich"));
    const QUuid files1 = addFiles(QStringLiteral("f1"));
    const QUuid files2 = addFiles(QStringLiteral("f2"));
    addTexts({"a", "b"});
    open();
    const ClipboardItem richItem = stored(richID);
    ASSERT_FALSE(richItem.extraFiles.empty());

    // Default mode and its opposite.
    model->setPastePlainByDefault(true);
    model->pasteEffective(richItem);
    model->pasteAlternate(richItem);
    model->setPastePlainByDefault(false);
    model->pasteEffective(richItem);
    model->pasteAlternate(richItem);
    ASSERT_EQ(pasted.size(), 4u);
    EXPECT_TRUE(pasted[0].extraFiles.empty());
    EXPECT_FALSE(pasted[1].extraFiles.empty());
    EXPECT_FALSE(pasted[2].extraFiles.empty());
    EXPECT_TRUE(pasted[3].extraFiles.empty());
    pasted.clear();

    // A batch: texts and files joined, files alone together, one rich record as plain text.
    model->setBatchIDs({idOf(QStringLiteral("a")), idOf(QStringLiteral("b")), files1});
    model->pasteSelected();
    model->setBatchIDs({files1, files2});
    model->pasteSelected();
    model->setBatchIDs({richID});
    model->pasteSelected();
    EXPECT_EQ(batches, std::vector<QStringList>{(QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()})});
    EXPECT_EQ(fileBatches, std::vector<std::size_t>{2});
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].id, richID);
    EXPECT_TRUE(pasted[0].extraFiles.empty());

    // A batch with a deleted record pastes nothing and is pruned.
    model->setBatchIDs({idOf(QStringLiteral("a")), files2});
    history->deleteItems({files2});
    model->pasteSelected();
    EXPECT_EQ(batches.size(), 1u);
    EXPECT_EQ(model->batchIDs(), std::vector<QUuid>{idOf(QStringLiteral("a"))});
}

TEST_F(PanelModelOperationsTest, QuickPasteNumbersOnlyVisibleRowsAndThePreviewPastesItsSelection)
{
    addRows(8);
    open();
    model->updateVisibleRows({row(2).id, row(3).id, row(4).id, row(6).id, row(7).id});
    for (int number : {0, 6, 3}) model->pasteVisibleRow(number);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].text, QStringLiteral("r4"));
    pasted.clear();

    model->setSelection(1);
    model->setPreviewOpen(true);
    model->selectPreviewText(QStringLiteral("1"), row(1).id);
    model->selectPreviewText(QStringLiteral("late"), row(2).id);  // not the shown record: dropped
    EXPECT_EQ(model->previewSelection(), QStringLiteral("1"));
    model->pastePreview(row(1));
    model->pastePreview(row(2));
    model->setSelection(0);
    model->pasteTextSnippet(QString(), std::nullopt);
    model->pasteTextSnippet(QStringLiteral("snippet"), std::nullopt);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(pasted[0].id, row(1).id);
    EXPECT_EQ(pasted[0].text, QStringLiteral("1"));
    EXPECT_EQ(pasted[1].text, QStringLiteral("r2"));
    EXPECT_EQ(pasted[2].text, QStringLiteral("snippet"));
    EXPECT_FALSE(history->items().end()
                 != std::find_if(history->items().begin(), history->items().end(),
                                 [&](const ClipboardItem& i) { return i.id == pasted[2].id; }));
}

TEST_F(PanelModelOperationsTest, ReorderingNeedsThePinnedTabOrAGroupWithoutSearch)
{
    addRows(3);
    open();
    const std::optional<ClipboardGroup> group = history->addGroup(QStringLiteral("g"));
    struct Case {
        const char* name;
        std::function<void(ClipboardPanelModel&)> set;
        bool can;
    };
    const std::vector<Case> cases{
        {"all", [](auto&) {}, false},
        {"pinned", [](auto& m) { m.setFilter(ClipboardFilter::pinned); }, true},
        {"pinned with a search",
         [](auto& m) {
             m.setFilter(ClipboardFilter::pinned);
             m.setQuery(QStringLiteral("r"));
         },
         false},
        {"a group", [&](auto& m) { m.selectGroup(group->id); }, true},
        {"a group with an app filter",
         [&](auto& m) {
             m.selectGroup(group->id);
             m.setSourceApp(QStringLiteral("x"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        model->selectGroup(std::nullopt);
        model->setSourceApp(std::nullopt);
        c.set(*model);
        EXPECT_EQ(model->canReorderCurrentList(), c.can);
    }
}

TEST_F(PanelModelOperationsTest, ImageTextIsNotWrittenOverACopyMadeMeanwhile)
{
    // A store whose recognition reads "图中文字" from every picture (off the main thread).
    ClipboardStore reading(temp.path() + QStringLiteral("/Reading"), [](const QUrl&) { return QStringLiteral("图中文字"); });
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::image;
    capture.png = image_fixtures::encode(image_fixtures::halves(4, 4), "PNG");
    capture.imageSize = Size(4, 4);
    capture.fingerprint = QStringLiteral("image");
    reading.add(capture, 200, 0, false, now());
    ClipboardPanelModel m(reading, sim->sharedPasteboard());
    int ownWrites = 0;
    m.onCopiedToPasteboard = [&] { ++ownWrites; };
    auto awaitResult = [&] { ASSERT_TRUE(test_wait::waitUntil([&] { return m.copyFeedback() != L("正在识别文字…"); })); };

    m.copyImageText(reading.items().back());
    EXPECT_EQ(m.copyFeedback(), L("正在识别文字…"));
    PasteboardItem other;
    other.setString(QStringLiteral("user copy"));
    sim->simPasteboard().write({other});
    awaitResult();
    EXPECT_EQ(m.copyFeedback(), L("剪贴板已更改，请重新取字"));
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("user copy"));
    EXPECT_EQ(ownWrites, 0);

    m.copyImageText(reading.items().back());
    awaitResult();
    EXPECT_EQ(m.copyFeedback(), L("已复制识别的文字"));
    EXPECT_EQ(sim->simPasteboard().string(), QStringLiteral("图中文字"));
    EXPECT_EQ(ownWrites, 1);
}

TEST_F(PanelModelOperationsTest, EditingTextReportsEachStoreResult)
{
    addTexts({"taken", "mine"});
    open();
    struct Case {
        const char* name;
        QString draft;
        std::optional<bool> allowDuplicate;
        std::optional<QString> feedback;
        bool stillEditing;
    };
    const std::vector<Case> cases{
        {"unchanged", QStringLiteral("mine"), std::nullopt, std::nullopt, false},
        {"blank", QStringLiteral("  \n "), std::nullopt, L("内容不能为空"), true},
        {"duplicate", QStringLiteral("taken"), false, L("历史里已有完全相同的文字"), true},
        {"saved", QStringLiteral("mine, edited"), std::nullopt, L("已保存修改"), false},
    };
    const QUuid mine = idOf(QStringLiteral("mine"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->clearFeedback();
        model->beginEditText(stored(mine));
        ASSERT_TRUE(model->isEditingText());
        model->setTextDraft(c.draft);
        model->saveEditedText(c.allowDuplicate);
        EXPECT_EQ(model->copyFeedback(), c.feedback);
        EXPECT_EQ(model->isEditingText(), c.stillEditing);
        model->cancelEditText();
    }
    EXPECT_EQ(stored(mine).text, QStringLiteral("mine, edited"));

    // Images and masked texts are not edited, and the selection stays.
    const QUuid image = addImage();
    model->refresh(false);
    model->setSelection(1);
    model->beginEditText(stored(image));
    EXPECT_FALSE(model->isEditingText());
    EXPECT_EQ(model->selection(), 1);
}

TEST_F(PanelModelOperationsTest, GroupsAreCreatedUniquelyAndFoundByNameOrPinyin)
{
    addTexts({"a", "b"});
    open();
    history->addGroup(QStringLiteral("工作"));
    history->addGroup(QStringLiteral("Read"));
    deliver();

    model->beginCreateGroup({idOf(QStringLiteral("a")), idOf(QStringLiteral("b"))});
    model->setGroupDraft(QStringLiteral("  read "));
    model->commitGroupEditor();
    EXPECT_EQ(model->copyFeedback(), L("已移到分组“%@”", QStringLiteral("read 2")));
    EXPECT_FALSE(model->isEditingGroup());
    EXPECT_FALSE(model->activeGroupID());
    deliver();

    struct Case {
        const char* typed;
        std::optional<QString> opens;
    };
    const std::vector<Case> cases{
        {"gz", QStringLiteral("工作")}, {"gongzuo", QStringLiteral("工作")},
        {"作", QStringLiteral("工作")}, {"EA", QStringLiteral("Read")},
        {"xyz", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        model->selectGroup(std::nullopt);
        model->beginFindGroup();
        model->setGroupDraft(QString::fromUtf8(c.typed));
        model->commitGroupEditor();
        std::optional<QString> opened;
        for (const ClipboardGroup& g : model->groups())
            if (model->activeGroupID() == g.id) opened = g.name;
        EXPECT_EQ(opened, c.opens);
        if (!c.opens) {
            EXPECT_EQ(model->copyFeedback(), L("没有找到分组“%@”", QString::fromUtf8(c.typed)));
        }
    }

    // A new group from the menu opens it; an empty find leaves the open group.
    model->beginCreateGroup({});
    model->setGroupDraft(QStringLiteral("新"));
    model->commitGroupEditor();
    EXPECT_EQ(model->copyFeedback(), L("已创建分组“%@”", QStringLiteral("新")));
    ASSERT_TRUE(model->activeGroupID());
    model->beginFindGroup();
    model->commitGroupEditor();
    EXPECT_FALSE(model->activeGroupID());
}

TEST_F(PanelModelOperationsTest, ClearingTakesTwoClicksWithinThreeSecondsAndUndoRestores)
{
    addTexts({"a", "b", "c"});
    open();
    model->clearTapped();
    sim->clock().advance(3.0);
    EXPECT_FALSE(model->confirmingClear());
    model->clearTapped();
    model->setQuery(QStringLiteral("x"));  // a change of the list disarms
    EXPECT_FALSE(model->confirmingClear());
    model->setQuery(QString());
    EXPECT_EQ(history->items().size(), 3u);

    model->clearTapped();
    sim->clock().advance(2.9);
    model->clearTapped();
    EXPECT_TRUE(history->items().empty());
    EXPECT_EQ(model->copyFeedback(), L("已清除历史，按 ⌘Z 可撤销"));
    EXPECT_FALSE(model->canClear());

    model->undoDelete();
    EXPECT_EQ(history->items().size(), 3u);
    EXPECT_EQ(model->copyFeedback(), L("已撤销删除"));
}

TEST_F(PanelModelOperationsTest, DeletingABatchReportsTheRecordsThatStillExisted)
{
    addTexts({"a", "b", "c", "d"});
    open();
    model->setBatchIDs({idOf(QStringLiteral("a")), idOf(QStringLiteral("b")), idOf(QStringLiteral("c"))});
    history->deleteItems({idOf(QStringLiteral("b"))});
    model->deleteSelectedOrBatch();
    EXPECT_EQ(model->copyFeedback(), L("已删除 %ld 条，按 ⌘Z 可撤销", 2L));
    EXPECT_EQ(texts(history->items()), QStringList{QStringLiteral("d")});
    EXPECT_TRUE(model->batchIDs().empty());

    // A batch whose records are all gone deletes nothing and says nothing.
    model->clearFeedback();
    model->setBatchIDs({QUuid::createUuid()});
    model->deleteSelectedOrBatch();
    EXPECT_EQ(model->copyFeedback(), std::nullopt);
    EXPECT_EQ(history->items().size(), 1u);

    model->refresh(false);
    model->deleteSelectedOrBatch();
    EXPECT_EQ(model->copyFeedback(), L("已删除，按 ⌘Z 可撤销"));
    EXPECT_TRUE(history->items().empty());
}
