#include "StoreOpsSupport.h"

class ClipboardStoreEditTest : public StoreOpsTest {
protected:
    // Counts the assignments of `items` and `groups` that observers see.
    void observe()
    {
        itemsSeen = groupsSeen = 0;
        itemsSubscription = store->subscribeItems([this](const std::vector<ClipboardItem>&) { ++itemsSeen; });
        groupsSubscription = store->subscribeGroups([this](const std::vector<ClipboardGroup>&) { ++groupsSeen; });
        itemsSeen = groupsSeen = 0;
    }
    ClipboardItem put(ClipboardItem item)
    {
        std::vector<ClipboardItem> history = store->items();
        history.push_back(item);
        Access::change(*store, history);
        return item;
    }

    int itemsSeen = 0;
    int groupsSeen = 0;
    Published<std::vector<ClipboardItem>>::Subscription itemsSubscription;
    Published<std::vector<ClipboardGroup>>::Subscription groupsSubscription;
};

TEST_F(ClipboardStoreEditTest, NotesAreOneTrimmedLineOfAtMostEightyCharacters)
{
    const ClipboardItem item = put(textItem(QStringLiteral("x"), now()));
    const QString hundred = QString(40, QChar(u'字')) + QStringLiteral("e\u0301") + QString(59, QLatin1Char('b'));
    const struct {
        QString note;
        std::optional<ClipboardNoteColor> color;
        std::optional<QString> expectedNote;
        std::optional<ClipboardNoteColor> expectedColor;
    } cases[] = {
        {QStringLiteral("a\n\nb"), ClipboardNoteColor::red, QStringLiteral("a b"), ClipboardNoteColor::red},
        {QStringLiteral("  a\r\nb\u2028c\u0085d\u000Be  "), std::nullopt, QStringLiteral("a b c d e"), std::nullopt},
        {QStringLiteral("tab\tkept  inside"), ClipboardNoteColor::gray, QStringLiteral("tab\tkept  inside"),
         ClipboardNoteColor::gray},
        {hundred, std::nullopt, QString(40, QChar(u'字')) + QStringLiteral("e\u0301") + QString(39, QLatin1Char('b')),
         std::nullopt},
        {QStringLiteral(" \n\u3000\r\n "), ClipboardNoteColor::blue, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        store->setNote(c.note, c.color, item.id);
        EXPECT_EQ(find(item.id)->note, c.expectedNote) << c.note.toStdString();
        EXPECT_EQ(find(item.id)->noteColor, c.expectedColor) << c.note.toStdString();
    }

    store->setNote(QStringLiteral("same"), ClipboardNoteColor::green, item.id);
    settle();
    const int writes = historyWrites();
    observe();
    store->setNote(QStringLiteral("same\n"), ClipboardNoteColor::green, item.id);
    store->setNote(QStringLiteral("nobody"), std::nullopt, QUuid::createUuid());
    EXPECT_EQ(itemsSeen, 0);
    settle();
    EXPECT_EQ(historyWrites(), writes);
}

TEST_F(ClipboardStoreEditTest, TextEditsReportEveryOutcome)
{
    ClipboardItem plain = put(textItem(QStringLiteral("plain"), now()));
    ClipboardItem other = put(textItem(QStringLiteral("taken"), now()));
    ClipboardItem masked = textItem(QStringLiteral("masked"), now());
    masked.masked = true;
    put(masked);
    ClipboardItem image = textItem(QString(), now());
    image.kind = ClipboardItem::Kind::image;
    put(image);
    using R = ClipboardStore::TextEditResult;
    const QString longest = QString(2'097'150, QLatin1Char('a')) + QStringLiteral("é");  // 2,097,152 bytes
    const struct {
        QString text;
        QUuid id;
        R expected;
    } cases[] = {
        {QStringLiteral("new"), QUuid::createUuid(), R::unavailable},
        {QStringLiteral("new"), image.id, R::unavailable},
        {QStringLiteral("new"), masked.id, R::unavailable},
        {QStringLiteral(" "), plain.id, R::empty},
        {QStringLiteral("\n\u3000\t"), plain.id, R::empty},
        {longest + QLatin1Char('b'), plain.id, R::unavailable},
        {QStringLiteral("plain"), plain.id, R::unchanged},
        {QStringLiteral("taken"), plain.id, R::duplicate},
        {QStringLiteral("  edited  "), plain.id, R::updated},
        {longest, plain.id, R::updated},
    };
    for (const auto& c : cases) EXPECT_EQ(store->updateText(c.text, c.id, false), c.expected) << c.text.left(20).toStdString();
    EXPECT_EQ(find(plain.id)->text, longest);
    EXPECT_EQ(find(plain.id)->fingerprint, ClipboardStore::fingerprint({"text", longest.toUtf8()}));
    EXPECT_EQ(find(plain.id)->lastUsed, plain.lastUsed);
    EXPECT_EQ(find(other.id)->text, QStringLiteral("taken"));

    EXPECT_EQ(store->updateText(QStringLiteral("taken"), plain.id, true), R::updated);
    EXPECT_EQ(find(plain.id)->fingerprint, find(other.id)->fingerprint);
}

TEST_F(ClipboardStoreEditTest, TheSameTextOnAnItemWithExtrasMakesItPlainAndItsFilesGoWithTheSave)
{
    ClipboardCapture rich = textCapture(QStringLiteral("styled"));
    rich.extras = {{QStringLiteral("public.rtf"), "{\\rtf1}"}};
    add(rich);
    const QUuid id = store->items().at(0).id;
    ASSERT_EQ(blobNames().size(), 1);
    EXPECT_EQ(store->updateText(QStringLiteral("styled"), id, false), ClipboardStore::TextEditResult::updated);
    EXPECT_TRUE(find(id)->extraFiles.empty());
    EXPECT_EQ(blobNames().size(), 1);
    ASSERT_TRUE(store->saveNow());
    EXPECT_TRUE(blobNames().isEmpty());
}

TEST_F(ClipboardStoreEditTest, GroupNamesAreOneLineAndUniqueIgnoringCase)
{
    EXPECT_EQ(store->addGroup(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(store->addGroup(QStringLiteral("\n")), std::nullopt);
    const struct {
        QString typed;
        QString name;
    } cases[] = {
        {QStringLiteral("Work"), QStringLiteral("Work")},
        {QStringLiteral("work"), QStringLiteral("work 2")},
        {QStringLiteral("WORK"), QStringLiteral("WORK 3")},
        {QStringLiteral("Work 2"), QStringLiteral("Work 2 2")},
        {QStringLiteral("a\nb"), QStringLiteral("a b")},
        {QString(40, QLatin1Char('x')), QString(32, QLatin1Char('x'))},
        {QString(40, QLatin1Char('X')), QString(32, QLatin1Char('X')) + QStringLiteral(" 2")},
    };
    for (const auto& c : cases) {
        const std::optional<ClipboardGroup> created = store->addGroup(c.typed);
        ASSERT_TRUE(created) << c.typed.toStdString();
        EXPECT_EQ(created->name, c.name);
        EXPECT_EQ(store->group(created->id), created);
        EXPECT_EQ(store->groups().back(), *created);
    }

    // A rename may repeat another group's name; a blank or unchanged one does nothing.
    const QUuid first = store->groups().front().id;
    observe();
    store->renameGroup(first, QStringLiteral(" \n "));
    store->renameGroup(first, QStringLiteral("Work\n"));
    store->renameGroup(QUuid::createUuid(), QStringLiteral("other"));
    EXPECT_EQ(groupsSeen, 0);
    store->renameGroup(first, QStringLiteral("a b"));
    EXPECT_EQ(groupsSeen, 1);
    EXPECT_EQ(store->group(first)->name, QStringLiteral("a b"));
    EXPECT_EQ(store->group(std::nullopt), std::nullopt);
    EXPECT_EQ(store->group(QUuid::createUuid()), std::nullopt);
}

TEST_F(ClipboardStoreEditTest, ItemsPutIntoAGroupComeAboveItsItemsAndLeaveItByTheirPin)
{
    const ClipboardGroup full = *store->addGroup(QStringLiteral("full"));
    const ClipboardGroup empty = *store->addGroup(QStringLiteral("empty"));
    ClipboardItem member = textItem("member", now());
    member.groupID = full.id;
    member.manualOrder = 5;
    put(member);
    const ClipboardItem a = put(textItem("a", now()));
    const ClipboardItem b = put(textItem("b", now()));
    ClipboardItem pinned = textItem("pinned", now());
    pinned.pinned = true;
    put(pinned);

    observe();
    store->setGroup(QUuid::createUuid(), {a.id});
    EXPECT_EQ(itemsSeen, 0);
    store->setGroup(full.id, {b.id, a.id, member.id});
    EXPECT_EQ(find(a.id)->manualOrder, 4);
    EXPECT_EQ(find(b.id)->manualOrder, 3);
    EXPECT_EQ(find(member.id)->manualOrder, 5);
    EXPECT_EQ(store->itemCount(full.id), 3);

    store->setGroup(empty.id, {a.id, b.id, pinned.id});
    EXPECT_EQ(find(a.id)->manualOrder, -1);
    EXPECT_EQ(find(b.id)->manualOrder, -2);
    EXPECT_EQ(find(pinned.id)->manualOrder, -3);
    EXPECT_EQ(store->itemCount(full.id), 1);
    EXPECT_EQ(store->itemCount(empty.id), 3);

    store->setGroup(std::nullopt, {a.id, pinned.id});
    EXPECT_EQ(find(a.id)->groupID, std::nullopt);
    EXPECT_EQ(find(a.id)->manualOrder, std::nullopt);
    EXPECT_EQ(find(pinned.id)->manualOrder, -3) << "a pinned item keeps its place in the pinned list";
    const int seen = itemsSeen;
    store->setGroup(std::nullopt, {a.id});
    store->setGroup(empty.id, {b.id});
    EXPECT_EQ(itemsSeen, seen);
}

TEST_F(ClipboardStoreEditTest, MovesSwapNeighboursAndNumberTheWholeList)
{
    const ClipboardGroup group = *store->addGroup(QStringLiteral("g"));
    std::vector<QUuid> ids;
    for (int i = 0; i < 3; ++i) {
        ClipboardItem item = textItem(QString::number(i), now() + seconds(i));
        item.groupID = group.id;
        ids.push_back(put(item).id);
    }
    // Group order now: 2, 1, 0 (newest first, none numbered).
    const auto order = [&] {
        QStringList texts;
        for (const ClipboardItem& item : store->search(QString(), ClipboardFilter::all, group.id)) texts.append(*item.text);
        return texts;
    };
    observe();
    const struct {
        int index;
        int delta;
        std::optional<QUuid> group;
    } refused[] = {{2, 2, group.id},  {2, -2, group.id}, {2, 0, group.id},
                   {2, -1, group.id}, {0, 1, group.id},  {0, 1, std::nullopt}};
    for (const auto& r : refused) EXPECT_FALSE(store->moveItem(ids[std::size_t(r.index)], r.delta, r.group));
    EXPECT_FALSE(store->moveItem(QUuid::createUuid(), 1, group.id));
    EXPECT_EQ(itemsSeen, 0);

    EXPECT_TRUE(store->moveItem(ids[1], -1, group.id));
    EXPECT_EQ(order(), (QStringList{"1", "2", "0"}));
    EXPECT_EQ(find(ids[1])->manualOrder, 0);
    EXPECT_EQ(find(ids[2])->manualOrder, 1);
    EXPECT_EQ(find(ids[0])->manualOrder, 2);

    // The pinned list: the same field, renumbered.
    store->togglePin(ids[0]);
    store->togglePin(ids[2]);
    EXPECT_TRUE(store->moveItem(ids[0], -1, std::nullopt));
    EXPECT_EQ(find(ids[0])->manualOrder, 0);
    EXPECT_EQ(find(ids[2])->manualOrder, 1);
    EXPECT_EQ(store->sortedItems().front().id, ids[0]);
}

TEST_F(ClipboardStoreEditTest, UnpinningClearsTheNumberOnlyOutsideAGroupAndMaskingWritesTrueOrAbsent)
{
    ClipboardItem loose = textItem("loose", now());
    loose.pinned = true;
    loose.manualOrder = 2;
    ClipboardItem grouped = loose;
    grouped.id = QUuid::createUuid();
    grouped.groupID = QUuid::createUuid();
    ClipboardItem falseMask = textItem("false", now());
    falseMask.masked = false;
    put(loose);
    put(grouped);
    put(falseMask);

    store->togglePin(loose.id);
    store->togglePin(grouped.id);
    EXPECT_EQ(find(loose.id)->manualOrder, std::nullopt);
    EXPECT_EQ(find(grouped.id)->manualOrder, 2);
    store->togglePin(loose.id);
    EXPECT_TRUE(find(loose.id)->pinned);
    EXPECT_EQ(find(loose.id)->manualOrder, std::nullopt);

    settle();
    int writes = historyWrites();
    store->setMasked(false, {falseMask.id});
    EXPECT_EQ(find(falseMask.id)->masked, std::nullopt);
    settle();
    EXPECT_EQ(historyWrites(), ++writes);
    store->setMasked(false, {falseMask.id, loose.id});
    settle();
    EXPECT_EQ(historyWrites(), writes);

    store->toggleMasked(falseMask.id);
    EXPECT_EQ(find(falseMask.id)->masked, true);
    store->toggleMasked(falseMask.id);
    EXPECT_EQ(find(falseMask.id)->masked, std::nullopt);
    store->setMasked(true, {loose.id, grouped.id});
    EXPECT_EQ(find(loose.id)->masked, true);
    EXPECT_EQ(find(grouped.id)->masked, true);
}
