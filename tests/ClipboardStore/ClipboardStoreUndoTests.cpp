#include "StoreOpsSupport.h"
#include "support/LogCapture.h"

#include "ClipboardStore/ClipboardJson.h"

namespace {

constexpr qsizetype MiB = 1024 * 1024;

}  // namespace

class ClipboardStoreUndoTest : public StoreOpsTest {
protected:
    // An image record whose payload file of `bytes` bytes lies in "blobs".
    ClipboardItem imageItem(qsizetype bytes, char fill = 'i')
    {
        ClipboardItem item = textItem(QString(), now());
        item.kind = ClipboardItem::Kind::image;
        item.text.reset();
        item.fingerprint = QString::number(qulonglong(++images));
        item.imageFile = ClipboardJson::uuidText(item.id) + QStringLiteral(".png");
        writeBlob(*item.imageFile, QByteArray(bytes, fill));
        return item;
    }
    void writeBlob(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(dir() + QStringLiteral("/blobs"));
        QFile file(blob(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void put(std::vector<ClipboardItem> more)
    {
        std::vector<ClipboardItem> history = store->items();
        history.insert(history.end(), more.begin(), more.end());
        Access::change(*store, history);
    }
    std::vector<std::int64_t> entrySizes()
    {
        std::vector<std::int64_t> sizes;
        for (const auto& entry : Access::undoStack(*store)) sizes.push_back(entry.byteSize);
        return sizes;
    }

    int images = 0;
};

TEST_F(ClipboardStoreUndoTest, DeletedItemsComeBackAtTheEndWithTheirPayloadFiles)
{
    ClipboardItem pinnedImage = imageItem(1000);
    pinnedImage.pinned = true;
    pinnedImage.note = QStringLiteral("备注");
    ClipboardItem rich = textItem(QStringLiteral("rich"), now());
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("R-0.dat")},
                       {QStringLiteral("public.html"), QStringLiteral("R-1.dat")}};
    writeBlob(QStringLiteral("R-0.dat"), "{\\rtf1}");
    writeBlob(QStringLiteral("R-1.dat"), "<b>");
    const ClipboardItem plain = textItem(QStringLiteral("plain"), now());
    const ClipboardItem stays = textItem(QStringLiteral("stays"), now());
    put({pinnedImage, rich, stays, plain});
    const QStringList files = blobNames();
    std::map<QString, QByteArray> bytes;
    for (const QString& name : files) bytes[name] = blobBytes(name);

    std::vector<bool> canUndo;
    auto subscription = store->subscribeCanUndo([&](bool value) { canUndo.push_back(value); });
    store->deleteItems({plain.id, pinnedImage.id, rich.id, QUuid::createUuid()});
    EXPECT_EQ(texts(), QStringList{"stays"});
    EXPECT_TRUE(blobNames().isEmpty());
    ASSERT_EQ(entrySizes(), std::vector<std::int64_t>{256 + 1000 + 256 + 4 + 7 + 3 + 256 + 5});

    EXPECT_EQ(store->undo(), 3);
    EXPECT_EQ(store->items(), (std::vector<ClipboardItem>{stays, pinnedImage, rich, plain}));
    EXPECT_EQ(blobNames(), files);
    for (const auto& [name, data] : bytes) EXPECT_EQ(blobBytes(name), data) << name.toStdString();
    EXPECT_EQ(store->undo(), 0);
    EXPECT_EQ(canUndo, (std::vector<bool>{false, true, false}));

    store->deleteItems({QUuid::createUuid()});
    EXPECT_FALSE(store->canUndo());
}

TEST_F(ClipboardStoreUndoTest, TheStackKeepsTenEntriesAndFortyEightMebibytes)
{
    std::vector<ClipboardItem> many;
    for (int i = 0; i < 11; ++i) many.push_back(textItem(QString::number(i), now()));
    put(many);
    for (const ClipboardItem& item : many) store->deleteItems({item.id});
    EXPECT_EQ(Access::undoStack(*store).size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(store->undo(), 1);
    EXPECT_EQ(store->undo(), 0);
    EXPECT_EQ(texts(), (QStringList{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));

    // 40 MiB and then 20 MiB: the second entry alone fits.
    const ClipboardItem forty = imageItem(40 * MiB);
    const ClipboardItem twenty = imageItem(20 * MiB);
    put({forty, twenty});
    store->deleteItems({forty.id});
    store->deleteItems({twenty.id});
    EXPECT_EQ(entrySizes(), std::vector<std::int64_t>{256 + 20 * MiB});
}

TEST_F(ClipboardStoreUndoTest, OneEntryKeepsBytesWithinTheBudgetAndDropsOlderEntriesOverIt)
{
    const ClipboardItem older = imageItem(20 * MiB);
    std::vector<ClipboardItem> big{imageItem(30 * MiB, 'a'), imageItem(30 * MiB, 'b'), imageItem(30 * MiB, 'c')};
    put({older});
    put(big);
    store->deleteItems({older.id});
    store->deleteItems({big[0].id, big[1].id, big[2].id});
    EXPECT_EQ(entrySizes(), std::vector<std::int64_t>{256 + 30 * MiB + 256 + 256}) << "the older entry was dropped";
    const auto& records = Access::undoStack(*store).back().records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].imageData);
    EXPECT_FALSE(records[1].imageData);
    EXPECT_FALSE(records[2].imageData);

    // Those without bytes come back by name, without a file.
    EXPECT_EQ(store->undo(), 3);
    EXPECT_EQ(blobNames(), QStringList{*big[0].imageFile});
    EXPECT_EQ(store->items().back().imageFile, big[2].imageFile);
}

TEST_F(ClipboardStoreUndoTest, ATIFFConvertedSinceTheCopyIsKeptUnderItsPNGName)
{
    ClipboardItem converted = imageItem(10);
    converted.tiffFingerprint = QStringLiteral("tiff");
    ClipboardItem stale = converted;  // as the panel held it before the conversion
    stale.imageFile = ClipboardJson::uuidText(converted.id) + QStringLiteral(".tiff");
    put({converted});
    const auto lastBytes = [&] { return Access::undoStack(*store).back().records.at(0).imageData; };
    store->deleteItems({stale.id});
    EXPECT_EQ(lastBytes(), QByteArray(10, 'i'));
}

TEST_F(ClipboardStoreUndoTest, GroupsComeBackAtTheirPlaceWithOrWithoutTheirItems)
{
    const ClipboardGroup first = *store->addGroup(QStringLiteral("first"));
    const ClipboardGroup doomed = *store->addGroup(QStringLiteral("doomed"));
    const ClipboardGroup last = *store->addGroup(QStringLiteral("last"));
    ClipboardItem member = imageItem(10);
    member.groupID = doomed.id;
    member.manualOrder = 3;
    ClipboardItem pinnedMember = textItem(QStringLiteral("pinned member"), now());
    pinnedMember.groupID = doomed.id;
    pinnedMember.pinned = true;
    pinnedMember.manualOrder = 4;
    put({member, pinnedMember});

    store->deleteGroup(QUuid::createUuid(), true);
    EXPECT_FALSE(store->canUndo());

    store->deleteGroup(doomed.id, false);
    EXPECT_EQ(store->groups(), (std::vector<ClipboardGroup>{first, last}));
    EXPECT_EQ(find(member.id)->groupID, std::nullopt);
    EXPECT_EQ(find(member.id)->manualOrder, std::nullopt);
    EXPECT_EQ(find(pinnedMember.id)->manualOrder, 4);
    EXPECT_EQ(store->undo(), 1);
    EXPECT_EQ(store->groups(), (std::vector<ClipboardGroup>{first, doomed, last}));
    EXPECT_EQ(store->itemCount(doomed.id), 0) << "former members stay ungrouped";

    store->setGroup(doomed.id, {member.id, pinnedMember.id});
    store->deleteGroup(doomed.id, true);
    EXPECT_EQ(store->items().size(), 0u);
    EXPECT_TRUE(blobNames().isEmpty());
    EXPECT_EQ(store->undo(), 2);
    EXPECT_EQ(store->itemCount(doomed.id), 2);
    EXPECT_EQ(store->groups(), (std::vector<ClipboardGroup>{first, doomed, last}));
    EXPECT_EQ(blobNames(), QStringList{*member.imageFile});

    // An empty group deleted with its items counts 1.
    store->deleteGroup(first.id, true);
    EXPECT_EQ(store->undo(), 1);
    EXPECT_EQ(store->groups().front(), first);
}

TEST_F(ClipboardStoreUndoTest, UndoLeavesAGroupThatIsBackAloneAndRestoresMembersOfAGroupDeletedSince)
{
    const ClipboardGroup group = *store->addGroup(QStringLiteral("g"));
    ClipboardItem member = textItem(QStringLiteral("member"), now());
    member.groupID = group.id;
    put({member});

    store->deleteGroup(group.id, true);
    Access::changeGroups(*store, {group});  // the group came back another way
    EXPECT_EQ(store->undo(), 1);
    EXPECT_EQ(store->groups(), std::vector<ClipboardGroup>{group});
    EXPECT_EQ(find(member.id)->groupID, group.id);

    store->deleteItems({member.id});
    Access::changeGroups(*store, {});  // the group is gone since
    EXPECT_EQ(store->undo(), 1);
    EXPECT_EQ(find(member.id)->groupID, group.id);
    EXPECT_EQ(store->group(find(member.id)->groupID), std::nullopt);

    // A record whose item is present again is skipped.
    store->deleteItems({member.id});
    put({member});
    EXPECT_EQ(store->undo(), 0);
    EXPECT_EQ(store->items().size(), 1u);
}

TEST_F(ClipboardStoreUndoTest, APayloadThatCannotBeWrittenBackSkipsTheImageOrDropsTheExtras)
{
    const ClipboardItem image = imageItem(10);
    const ClipboardItem other = imageItem(20);
    ClipboardItem rich = textItem(QStringLiteral("rich"), now());
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("R-0.dat")}};
    writeBlob(QStringLiteral("R-0.dat"), "{\\rtf1}");
    put({image, other, rich});
    store->deleteItems({image.id, other.id, rich.id});

    files->failOn(TestStoreFiles::Op::write, *image.imageFile);
    files->failOn(TestStoreFiles::Op::write, QStringLiteral("R-0.dat"));
    LogCapture log;
    EXPECT_EQ(store->undo(), 2);
    EXPECT_EQ(log.count(QStringLiteral("撤销恢复剪贴板图片失败：写入失败（测试）")), 1);
    EXPECT_EQ(find(image.id), nullptr);
    EXPECT_EQ(find(other.id)->imageFile, other.imageFile);
    EXPECT_TRUE(find(rich.id)->extraFiles.empty());
    EXPECT_EQ(blobNames(), QStringList{*other.imageFile});

    // No folder for payloads at all: every image fails the same way.
    store->deleteItems({other.id});
    files->failOn(TestStoreFiles::Op::createFolder, QStringLiteral("blobs"));
    EXPECT_EQ(store->undo(), 0);
    EXPECT_EQ(log.count(QStringLiteral("撤销恢复剪贴板图片失败：创建文件夹失败（测试）")), 1);
}

TEST_F(ClipboardStoreUndoTest, PayloadNamesThatAreNotPlainFileNamesAreNeverWritten)
{
    // An entry as a restored history could carry it: payload names that lead out of "blobs".
    ClipboardItem image = imageItem(10);
    image.imageFile = QStringLiteral("../escaped.png");
    ClipboardItem rich = textItem(QStringLiteral("rich"), now());
    rich.extraFiles = {{QStringLiteral("public.rtf"), QStringLiteral("/tmp/escaped.dat")}};
    ClipboardStore::UndoEntry entry;
    entry.records = {ClipboardStore::UndoRecord{image, QByteArray("PNG"), {}, 259},
                     ClipboardStore::UndoRecord{rich, std::nullopt, {{QStringLiteral("public.rtf"), "{\\rtf1}"}}, 263}};
    Access::undoStack(*store).push_back(entry);

    LogCapture log;
    EXPECT_EQ(store->undo(), 1);
    EXPECT_EQ(log.count(QStringLiteral("撤销恢复剪贴板图片失败：")), 1);
    EXPECT_EQ(find(image.id), nullptr);
    EXPECT_TRUE(find(rich.id)->extraFiles.empty());
    EXPECT_FALSE(QFileInfo::exists(dir() + QStringLiteral("/escaped.png")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escaped.dat")));
}

class ClipboardStoreRoundTripTest : public StoreOpsTest { };

TEST_F(ClipboardStoreRoundTripTest, EveryChangeSurvivesASaveAndALoad)
{
    const QUuid transfer = QUuid::createUuid();
    ClipboardCapture rich = textCapture(QStringLiteral("rich 中文"));
    rich.extras = {{QStringLiteral("public.rtf"), "{\\rtf1}"}};
    rich.sourceApp = QStringLiteral("com.example.editor");
    add(rich);
    sim->clock().advance(1);
    ClipboardCapture image;
    image.kind = ClipboardItem::Kind::image;
    image.png = QByteArray("PNG");
    image.imageSize = Size{3.7, 2.2};
    image.fingerprint = QStringLiteral("img");
    add(image);
    sim->clock().advance(1);
    ClipboardCapture announced;
    announced.kind = ClipboardItem::Kind::files;
    announced.fingerprint = QStringLiteral("remote");
    announced.sourceDeviceID = QStringLiteral("peer");
    announced.sourceDeviceName = QStringLiteral("Office PC");
    announced.sourcePlatform = SyncPlatform::windows;
    announced.remoteFiles = RemoteFileInfo{transfer,
                                           QStringLiteral("peer"),
                                           QStringLiteral("Office PC"),
                                           1,
                                           {SharedFileEntry{0, QStringLiteral("a.txt"), false, 1, 5}}};
    add(announced);
    add(textCapture(QStringLiteral("pending manifest")));
    sim->clock().advance(1);
    add(textCapture(QStringLiteral("plain")));

    const auto id = [&](int i) { return store->items().at(std::size_t(i)).id; };
    store->setNote(QStringLiteral("note\nline"), ClipboardNoteColor::purple, id(0));
    const ClipboardGroup group = *store->addGroup(QStringLiteral("组"));
    store->addGroup(QStringLiteral("other"));
    store->setGroup(group.id, {id(0), id(1)});
    store->moveItem(id(0), 1, group.id);
    store->togglePin(id(4));
    store->setMasked(true, {id(1)});
    store->completeRemoteFiles(transfer, {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    store->renameGroup(group.id, QStringLiteral("组 renamed"));
    sim->clock().advance(1);
    store->markUsed({id(3)}, true, now());
    store->deleteItems({id(3)});

    ASSERT_TRUE(store->saveNow());
    auto byID = [](std::vector<ClipboardItem> items) {
        std::sort(items.begin(), items.end(), [](const ClipboardItem& a, const ClipboardItem& b) { return a.id < b.id; });
        return items;
    };
    const std::vector<ClipboardItem> saved = byID(store->items());
    const std::vector<ClipboardGroup> groups = store->groups();
    ASSERT_EQ(saved.size(), 4u);
    store.reset();
    store = open();
    EXPECT_EQ(byID(store->items()), saved);
    EXPECT_EQ(store->groups(), groups);
    EXPECT_EQ(blobNames().size(), 2);
}
