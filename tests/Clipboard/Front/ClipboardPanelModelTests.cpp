#include "FrontTestSupport.h"

#include "Platform/Pasteboard.h"
#include "Shared/Localization.h"

#include <map>

namespace panel_model_tests {

using Field = ClipboardPanelModel::Field;

// Counts the model's published assignments by field.
struct FieldCounter {
    explicit FieldCounter(ClipboardPanelModel& model)
        : subscription(model.subscribeWillChange([this](Field field) { ++counts[field]; }))
    {
    }
    int operator[](Field field) const
    {
        auto it = counts.find(field);
        return it == counts.end() ? 0 : it->second;
    }
    std::map<Field, int> counts;
    Subscription subscription;
};

}  // namespace panel_model_tests

using namespace panel_model_tests;

class ClipboardPanelModelTest : public FrontTest {
protected:
    std::unique_ptr<ClipboardPanelModel> makeModel(ClipboardSyncService* sync = nullptr)
    {
        auto model = std::make_unique<ClipboardPanelModel>(*store, sim->sharedPasteboard(), sync);
        deliver();
        return model;
    }
    void open(ClipboardPanelModel& model, std::optional<QString> key = std::nullopt)
    {
        model.isActive = true;
        model.prepareForShow(false, false, false, false, key);
    }
};

TEST_F(ClipboardPanelModelTest, AnEmptyHistoryShowsNothingSelectedAndNoPreview)
{
    auto model = makeModel();
    int previewReports = 0;
    model->onPreviewChange = [&](bool) { ++previewReports; };
    open(*model);
    EXPECT_TRUE(model->results().empty());
    EXPECT_EQ(model->selection(), 0);
    EXPECT_FALSE(model->selectedItem());
    model->setPreviewOpen(true);
    EXPECT_FALSE(model->isPreviewOpen());
    EXPECT_EQ(previewReports, 0);
}

TEST_F(ClipboardPanelModelTest, OpeningKeysChooseTheTabAndFallBackToAll)
{
    addTexts({"a"});
    const ClipboardGroup kept = *store->addGroup(QStringLiteral("Work"));
    const ClipboardGroup gone = *store->addGroup(QStringLiteral("Old"));
    const QString keptUpper = QStringLiteral("group:") + kept.id.toString(QUuid::WithoutBraces).toUpper();
    const QString keptLower = QStringLiteral("group:") + kept.id.toString(QUuid::WithoutBraces).toLower();
    const QString goneKey = QStringLiteral("group:") + gone.id.toString(QUuid::WithoutBraces).toUpper();
    store->deleteGroup(gone.id, false);
    auto model = makeModel();

    struct Case {
        std::optional<QString> key;
        QString lastViewed;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("text"), QStringLiteral("all")},
        {QStringLiteral("bogus"), QStringLiteral("text"), QStringLiteral("all")},
        {QStringLiteral("All"), QStringLiteral("text"), QStringLiteral("all")},
        {QStringLiteral("group:not-a-uuid"), QStringLiteral("text"), QStringLiteral("all")},
        {QStringLiteral("images"), QStringLiteral("text"), QStringLiteral("images")},
        {keptLower, QStringLiteral("text"), keptUpper},
        {keptUpper, QStringLiteral("text"), keptUpper},
        {QStringLiteral("last"), QStringLiteral("links"), QStringLiteral("links")},
        {QStringLiteral("last"), keptUpper, keptUpper},
        // The panel was last closed on a group that has since been deleted.
        {QStringLiteral("last"), goneKey, QStringLiteral("all")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.value_or(QStringLiteral("(none)")).toStdString() + " / " + c.lastViewed.toStdString());
        model->lastViewedTabKey = c.lastViewed;
        open(*model, c.key);
        EXPECT_EQ(model->currentTabKey(), c.expected);
        EXPECT_EQ(model->activeGroupID().has_value(), c.expected.startsWith(QStringLiteral("group:")));
    }
}

TEST_F(ClipboardPanelModelTest, ChoosingTheDefaultTabAgainRestoresAll)
{
    auto model = makeModel();
    std::vector<QString> reported;
    model->onDefaultOpenFilterChanged = [&](const QString& key) { reported.push_back(key); };
    struct Case {
        QString currentDefault;
        QString chosen;
        QString newDefault;
        const char* feedback;
    };
    const Case cases[] = {
        {QStringLiteral("all"), QStringLiteral("text"), QStringLiteral("text"), "已设为打开时默认显示"},
        {QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("all"), "已恢复默认打开“全部”"},
        {QStringLiteral("images"), QStringLiteral("all"), QStringLiteral("all"), "已恢复默认打开“全部”"},
        {QStringLiteral("all"), QStringLiteral("last"), QStringLiteral("last"), "已设为打开时默认显示"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        model->setDefaultOpenFilter(c.currentDefault);
        reported.clear();
        model->setCurrentTabAsDefault(c.chosen);
        EXPECT_EQ(model->defaultOpenFilter(), c.newDefault);
        EXPECT_EQ(reported, std::vector<QString>{c.newDefault});
        EXPECT_EQ(model->copyFeedback(), L(c.feedback));
    }
}

TEST_F(ClipboardPanelModelTest, DeletingTheOpenGroupReturnsToTheFirstRowOfAll)
{
    addTexts({"a", "b", "c"});
    const ClipboardGroup group = *store->addGroup(QStringLiteral("Work"));
    store->setGroup(group.id, {idOf(QStringLiteral("a")), idOf(QStringLiteral("b"))});
    auto model = makeModel();
    open(*model, QStringLiteral("group:") + group.id.toString(QUuid::WithoutBraces));
    ASSERT_EQ(model->activeGroupID(), group.id);
    model->setSelection(1);

    store->deleteGroup(group.id, false);
    deliver();
    EXPECT_FALSE(model->activeGroupID());
    EXPECT_EQ(model->selection(), 0);
    EXPECT_EQ(texts(model->results()), QStringList({"c", "b", "a"}));
}

TEST_F(ClipboardPanelModelTest, ARefreshKeepsTheSelectedItemOrClampsTheIndex)
{
    addTexts({"a", "b", "c"});
    auto model = makeModel();
    open(*model);
    std::vector<std::optional<QString>> reported;
    model->onSelectionChanged = [&](const std::optional<ClipboardItem>& item) {
        reported.push_back(item ? item->text : std::nullopt);
    };

    // By id: a new copy pushes "b" one row down.
    model->setSelection(1);
    ASSERT_EQ(model->selectedItem()->text, QStringLiteral("b"));
    sim->clock().advance(1);
    store->add(textCapture(QStringLiteral("d")), 200, 0, false, now());
    deliver();
    EXPECT_EQ(model->selection(), 2);
    EXPECT_EQ(model->selectedItem()->text, QStringLiteral("b"));

    // By the TIFF fingerprint: "b" replaced by a new record (used last, so the first row) whose
    // TIFF fingerprint is b's fingerprint.
    std::vector<ClipboardItem> items = store->items();
    for (ClipboardItem& item : items) {
        if (item.text != QStringLiteral("b")) continue;
        item.tiffFingerprint = item.fingerprint;
        item.fingerprint = QStringLiteral("other");
        item.id = QUuid::createUuid();
        item.lastUsed = now() + std::chrono::hours(1);
    }
    ClipboardStoreTestAccess::change(*store, items);
    deliver();
    EXPECT_EQ(model->selection(), 0);
    EXPECT_EQ(model->selectedItem()->text, QStringLiteral("b"));

    // Gone from the results: the index stays, clamped to the last row.
    model->setSelection(3);
    reported.clear();
    ASSERT_EQ(model->selectedItem()->text, QStringLiteral("a"));
    store->deleteItems({model->selectedItem()->id});
    deliver();
    EXPECT_EQ(model->selection(), 2);
    EXPECT_EQ(model->selectedItem()->text, QStringLiteral("c"));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), QStringLiteral("c"));
}

TEST_F(ClipboardPanelModelTest, TheBatchKeepsHiddenItemsAndDropsDeletedOnes)
{
    addTexts({"apple", "berry", "cherry"});
    auto model = makeModel();
    open(*model);
    const QUuid apple = idOf(QStringLiteral("apple"));
    const QUuid berry = idOf(QStringLiteral("berry"));
    model->setBatchIDs({berry, apple});
    model->setQuery(QStringLiteral("cherry"));
    EXPECT_EQ(model->batchIDs(), (std::vector<QUuid>{berry, apple}));
    store->deleteItems({berry});
    deliver();
    EXPECT_EQ(model->batchIDs(), std::vector<QUuid>{apple});
}

TEST_F(ClipboardPanelModelTest, EachFeedbackIsDismissedOnlyByItsOwnTimer)
{
    auto model = makeModel();
    model->showFeedback(QStringLiteral("one"), true);
    sim->clock().advance(1.0);
    model->showFeedback(QStringLiteral("two"), true);
    sim->clock().advance(1.3);  // past the first one's 2.2 s
    EXPECT_EQ(model->copyFeedback(), QStringLiteral("two"));
    sim->clock().advance(0.9);  // 2.2 s after the second
    EXPECT_FALSE(model->copyFeedback());

    model->showFeedback(QStringLiteral("stays"), false);
    sim->clock().advance(10);
    EXPECT_EQ(model->copyFeedback(), QStringLiteral("stays"));
    model->clearFeedback();
    EXPECT_FALSE(model->copyFeedback());
}

TEST_F(ClipboardPanelModelTest, EscapeClosesOneThingAtATimeThenAsksToClose)
{
    addTexts({"a", "b"});
    auto model = makeModel();
    open(*model);
    int closes = 0;
    model->onClose = [&] { ++closes; };
    model->setPreviewOpen(true);
    model->setEditingTextItemID(model->selectedItem()->id);
    model->setTextDraft(QStringLiteral("draft"));
    model->setBatchIDs({idOf(QStringLiteral("a"))});

    const int focus = model->focusToken();
    model->cancel();  // the inline editor
    EXPECT_FALSE(model->editingTextItemID());
    EXPECT_TRUE(model->isPreviewOpen());
    EXPECT_EQ(model->focusToken(), focus + 1);
    model->cancel();  // the preview, focus back to the search field
    EXPECT_FALSE(model->isPreviewOpen());
    EXPECT_EQ(model->focusToken(), focus + 2);
    EXPECT_FALSE(model->batchIDs().empty());
    model->cancel();  // the batch
    EXPECT_TRUE(model->batchIDs().empty());
    EXPECT_EQ(closes, 0);
    model->cancel();
    EXPECT_EQ(closes, 1);
}

TEST_F(ClipboardPanelModelTest, ChangingTheFilterWithAGroupOpenSearchesOnce)
{
    addTexts({"a", "b"});
    const ClipboardGroup group = *store->addGroup(QStringLiteral("Work"));
    auto model = makeModel();
    open(*model, QStringLiteral("group:") + group.id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(model->activeGroupID());
    FieldCounter counter(*model);
    model->setFilter(ClipboardFilter::text);
    EXPECT_EQ(counter[Field::results], 1);
    EXPECT_FALSE(model->activeGroupID());
    EXPECT_EQ(model->currentTabKey(), QStringLiteral("text"));
    // Assigning the same value again does nothing.
    model->setFilter(ClipboardFilter::text);
    model->setQuery(QString());
    EXPECT_EQ(counter[Field::results], 1);
}

TEST_F(ClipboardPanelModelTest, StoreChangesWhileHiddenWaitForTheNextOpening)
{
    auto model = makeModel();
    model->isActive = false;
    FieldCounter counter(*model);
    addTexts({"a", "b"});
    deliver();
    EXPECT_EQ(counter[Field::results], 0);
    EXPECT_TRUE(model->needsRefresh);
    open(*model);
    EXPECT_FALSE(model->needsRefresh);
    EXPECT_EQ(texts(model->results()), QStringList({"b", "a"}));
}

TEST_F(ClipboardPanelModelTest, MirrorsFollowTheStoreAndTheServiceAfterEachChange)
{
    FakeClipboardSyncService sync;
    sync.isRunning = true;
    addTexts({"a"});
    auto model = std::make_unique<ClipboardPanelModel>(*store, sim->sharedPasteboard(), &sync);
    // Copied at construction; later changes arrive on the main queue, after the change.
    EXPECT_TRUE(model->syncRunning());
    sync.connect(QStringLiteral("dev-1"), QStringLiteral("Laptop"));
    sync.isPaused = true;
    EXPECT_TRUE(model->onlinePeers().empty());
    EXPECT_FALSE(model->syncPaused());
    deliver();
    ASSERT_EQ(model->onlinePeers().size(), 1u);
    EXPECT_EQ(model->onlinePeers()[0].deviceName, QStringLiteral("Laptop"));
    EXPECT_TRUE(model->syncPaused());

    store->deleteItems({idOf(QStringLiteral("a"))});
    EXPECT_FALSE(model->canUndo());
    deliver();
    EXPECT_TRUE(model->canUndo());
}

TEST_F(ClipboardPanelModelTest, HoverAndVisibleRowsNotifyOnlyTheRowState)
{
    addTexts({"a", "b"});
    auto model = makeModel();
    open(*model);
    deliver();
    FieldCounter counter(*model);
    int changed = 0;
    Subscription changes = model->subscribeChanged([&] { ++changed; });
    int rowChanges = 0;
    Subscription rows = model->rowState.hoveredID.subscribe([&](const std::optional<QUuid>&) { ++rowChanges; });
    rowChanges = 0;
    std::vector<std::optional<QUuid>> hovers;
    model->onHoverChange = [&](const std::optional<QUuid>& id) { hovers.push_back(id); };

    const QUuid a = idOf(QStringLiteral("a"));
    model->setHoveredID(a);
    model->setHoveredID(a);
    model->updateVisibleRows({a});
    model->updateVisibleRows({a});
    deliver();
    EXPECT_TRUE(counter.counts.empty());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(rowChanges, 1);
    EXPECT_EQ(hovers, std::vector<std::optional<QUuid>>{a});

    // Several changes in one turn: one "changed", read after the change.
    QString seen;
    Subscription reader = model->subscribeChanged([&] { seen = model->query(); });
    model->setQuery(QStringLiteral("b"));
    model->setFocusToken(model->focusToken() + 1);
    deliver();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(seen, QStringLiteral("b"));
}

TEST(ClipboardGroupEditorMode, EqualWhenTheCaseAndThePayloadAreEqual)
{
    using Mode = ClipboardPanelModel::GroupEditorMode;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    struct Case {
        Mode left;
        Mode right;
        bool equal;
    };
    const Case cases[] = {
        {Mode::create({a, b}), Mode::create({a, b}), true},
        {Mode::create({a, b}), Mode::create({b, a}), false},
        {Mode::create({}), Mode::find(), false},
        {Mode::find(), Mode::find(), true},
        {Mode::rename(a), Mode::rename(a), true},
        {Mode::rename(a), Mode::rename(b), false},
        {Mode::rename(a), Mode::find(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.left == c.right, c.equal);
}
