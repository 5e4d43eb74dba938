#include "StoreOpsSupport.h"
#include "support/LogCapture.h"

#include <sys/stat.h>

namespace {

WallTime hoursBefore(WallTime t, double hours) { return t - seconds(hours * 3600); }

RemoteFileInfo manifest(const QUuid& transfer)
{
    RemoteFileInfo info;
    info.transferID = transfer;
    info.originDeviceID = QStringLiteral("peer-1");
    info.originDeviceName = QStringLiteral("Office PC");
    info.totalBytes = 3;
    info.entries = {SharedFileEntry{0, QStringLiteral("a.txt"), false, 3, 1000}};
    return info;
}

}  // namespace

TEST(ClipboardFingerprint, IsTheSHA256OfThePartsFedInOrder)
{
    const struct {
        std::vector<QByteArray> parts;
        const char* digest;
    } cases[] = {
        {{"text", "abc"}, "079c78de91949fcda96e4e0c8427e71e4dc90fe78da365a3340a247df7053ff8"},
        {{"text", QStringLiteral("你好").toUtf8()}, "1fa8db799f4000e820bbaadd8d6060d9a779309d0e0e4065ad85c42528a7a5ad"},
        {{"files", QByteArray("/tmp/a\0/tmp/b", 13)}, "180c5db4eed0e4073cbc0a7002d83e7654fa3c8e7169429acbfbcd87a122af8b"},
        {{"textabc"}, "079c78de91949fcda96e4e0c8427e71e4dc90fe78da365a3340a247df7053ff8"},
        {{"te", "xt", "", "abc"}, "079c78de91949fcda96e4e0c8427e71e4dc90fe78da365a3340a247df7053ff8"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipboardStore::fingerprint(c.parts), QString::fromLatin1(c.digest));
}

class ClipboardStoreAddTest : public StoreOpsTest { };

TEST_F(ClipboardStoreAddTest, AnEqualTextMovesThePinnedGroupedRecordToTheTopAndKeepsItsState)
{
    ClipboardItem kept = textItem(QStringLiteral("same"), hoursBefore(now(), 5));
    kept.pinned = true;
    kept.groupID = QUuid::createUuid();
    kept.note = QStringLiteral("备注");
    kept.noteColor = ClipboardNoteColor::blue;
    kept.manualOrder = 7;
    Access::change(*store, {kept, textItem(QStringLiteral("other"), hoursBefore(now(), 1))});

    add(textCapture(QStringLiteral("same")));
    ASSERT_EQ(store->items().size(), 2u);
    ClipboardItem expected = kept;
    expected.lastUsed = now();
    EXPECT_EQ(store->items()[0], expected);
    EXPECT_EQ(store->items()[1].text, QStringLiteral("other"));
}

TEST_F(ClipboardStoreAddTest, KeepDuplicatesMergesOnlyIntoTheNewestWithinHalfASecond)
{
    add(textCapture(QStringLiteral("a")), true);
    sim->clock().advance(0.5);
    add(textCapture(QStringLiteral("a")), true);
    EXPECT_EQ(texts(), QStringList{"a"}) << "exactly 0.5 s apart merges";
    EXPECT_EQ(store->items()[0].lastUsed, now());

    sim->clock().advance(2);
    add(textCapture(QStringLiteral("a")), true);
    EXPECT_EQ(texts(), (QStringList{"a", "a"})) << "2 s later: a second record";

    sim->clock().advance(1);
    add(textCapture(QStringLiteral("b")), true);
    sim->clock().advance(0.1);
    add(textCapture(QStringLiteral("a")), true);
    EXPECT_EQ(texts(), (QStringList{"a", "a", "b", "a"})) << "an equal older record that is not the newest";

    // A pasted record moved to the top is the newest, though it is not last in storage order.
    sim->clock().advance(5);
    const QUuid b = store->items()[2].id;
    store->markUsed({b}, false, now());
    sim->clock().advance(0.2);
    add(textCapture(QStringLiteral("b")), true);
    EXPECT_EQ(texts(), (QStringList{"a", "a", "b", "a"}));
    EXPECT_EQ(store->items()[2].lastUsed, now());
}

TEST_F(ClipboardStoreAddTest, ACaptureMergesIntoTheFingerprintItHadAsTIFF)
{
    ClipboardItem converted = textItem(QString(), hoursBefore(now(), 1));
    converted.kind = ClipboardItem::Kind::image;
    converted.text.reset();
    converted.fingerprint = QStringLiteral("png-print");
    converted.tiffFingerprint = QStringLiteral("tiff-print");
    Access::change(*store, {converted});

    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::image;
    capture.tiff = QByteArray("TIFF");
    capture.fingerprint = QStringLiteral("tiff-print");
    add(capture);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].lastUsed, now());
    EXPECT_TRUE(blobNames().isEmpty()) << "a merge writes no image";
}

TEST_F(ClipboardStoreAddTest, MergedExtrasReplaceTheOldOnesWhoseFilesGoWithTheNextSave)
{
    ClipboardCapture rich = textCapture(QStringLiteral("styled"));
    rich.extras = {{QStringLiteral("public.rtf"), "{\\rtf1 old}"}};
    add(rich);
    const QStringList oldFiles = blobNames();
    ASSERT_EQ(oldFiles.size(), 1);

    rich.extras = {{QStringLiteral("public.html"), "<b>new</b>"}};
    sim->clock().advance(1);
    add(rich);
    const ClipboardItem& item = store->items().at(0);
    ASSERT_EQ(item.extraFiles.size(), 1u);
    EXPECT_EQ(item.extraFiles.begin()->first, QStringLiteral("public.html"));
    EXPECT_FALSE(item.extraFiles.begin()->second.startsWith(item.id.toString(QUuid::WithoutBraces).toUpper()))
        << "merged extras take a fresh prefix";
    EXPECT_EQ(blobBytes(item.extraFiles.begin()->second), QByteArray("<b>new</b>"));
    EXPECT_TRUE(QFileInfo::exists(blob(oldFiles[0]))) << "old files stay until the save";

    sim->clock().advance(1);
    add(textCapture(QStringLiteral("styled")));
    EXPECT_TRUE(store->items().at(0).extraFiles.empty());
    ASSERT_TRUE(store->saveNow());
    EXPECT_TRUE(blobNames().isEmpty());
}

TEST_F(ClipboardStoreAddTest, AFailedExtrasWriteAbandonsTheMergeAndLeavesTheRecordAsItWas)
{
    ClipboardCapture rich = textCapture(QStringLiteral("styled"));
    rich.extras = {{QStringLiteral("public.rtf"), "{\\rtf1}"}};
    add(rich);
    const ClipboardItem before = store->items().at(0);
    settle();
    const int writes = historyWrites();

    files->failOn(TestStoreFiles::Op::createFolder, QStringLiteral("blobs"));
    LogCapture log;
    sim->clock().advance(3);
    ClipboardCapture fromPeer = rich;
    fromPeer.sourceDeviceName = QStringLiteral("Office PC");
    add(fromPeer);
    EXPECT_EQ(store->items(), std::vector<ClipboardItem>{before});
    EXPECT_EQ(log.count(QStringLiteral("保存剪贴板格式失败：")), 1);
    settle();
    EXPECT_EQ(historyWrites(), writes);
}

TEST_F(ClipboardStoreAddTest, TheLatestCopyDecidesTheOrigin)
{
    ClipboardCapture fromPeer = textCapture(QStringLiteral("shared"));
    fromPeer.sourceDeviceID = QStringLiteral("peer-1");
    fromPeer.sourceDeviceName = QStringLiteral("Office PC");
    fromPeer.sourcePlatform = SyncPlatform::windows;
    ClipboardCapture local = textCapture(QStringLiteral("shared"));
    local.sourceApp = QStringLiteral("com.example.editor");

    add(local);
    add(fromPeer);
    const ClipboardItem& merged = store->items().at(0);
    EXPECT_EQ(merged.sourceApp, std::nullopt);
    EXPECT_EQ(merged.sourceDeviceName, QStringLiteral("Office PC"));
    EXPECT_EQ(merged.sourcePlatform, SyncPlatform::windows);

    add(local);
    const ClipboardItem& again = store->items().at(0);
    EXPECT_EQ(again.sourceApp, QStringLiteral("com.example.editor"));
    EXPECT_EQ(again.sourceDeviceID, std::nullopt);
    EXPECT_EQ(again.sourceDeviceName, std::nullopt);
    EXPECT_EQ(again.sourcePlatform, std::nullopt);
}

TEST_F(ClipboardStoreAddTest, FilesCapturesReplaceTheManifestOrTheLocalFiles)
{
    const QUuid transfer = QUuid::createUuid();
    ClipboardCapture announced;
    announced.kind = ClipboardItem::Kind::files;
    announced.remoteFiles = manifest(transfer);
    announced.fingerprint = QStringLiteral("remote");
    add(announced);
    EXPECT_TRUE(store->items().at(0).isPendingRemoteFiles());

    ClipboardCapture again = announced;
    again.remoteFiles->totalBytes = 9;
    add(again);
    EXPECT_EQ(store->items().at(0).remoteFiles->totalBytes, 9);

    ClipboardCapture local = announced;
    local.remoteFiles.reset();
    local.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    add(local);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items().at(0).remoteFiles, std::nullopt);
    EXPECT_EQ(store->items().at(0).fileURLs, local.fileURLs);
}

TEST_F(ClipboardStoreAddTest, ANewImageIsWrittenAsItsIDWithTheFirstFormatAndATruncatedSize)
{
    ClipboardCapture image;
    image.kind = ClipboardItem::Kind::image;
    image.png = QByteArray("PNG");
    image.gif = QByteArray("GIF");
    image.tiff = QByteArray("TIFF");
    image.imageSize = Size{640.9, 480.2};
    image.fingerprint = QStringLiteral("img");
    image.sourceApp = QStringLiteral("com.example.paint");
    add(image);

    ASSERT_EQ(store->items().size(), 1u);
    const ClipboardItem& item = store->items()[0];
    const QString name = item.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".gif");
    EXPECT_EQ(item.imageFile, name);
    EXPECT_EQ(blobNames(), QStringList{name});
    EXPECT_EQ(blobBytes(name), QByteArray("GIF"));
    EXPECT_EQ(item.imageWidth, 640);
    EXPECT_EQ(item.imageHeight, 480);
    EXPECT_EQ(item.created, now());
    EXPECT_EQ(item.sourceApp, QStringLiteral("com.example.paint"));
    EXPECT_FALSE(item.pinned);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(dir() + QStringLiteral("/blobs")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ClipboardStoreAddTest, AFailedPayloadWriteAddsNothingAndLeavesNoFile)
{
    ClipboardCapture image;
    image.kind = ClipboardItem::Kind::image;
    image.png = QByteArray("PNG");
    image.fingerprint = QStringLiteral("img");
    ClipboardCapture rich = textCapture(QStringLiteral("rich"));
    rich.extras = {{QStringLiteral("public.html"), "<p>"}, {QStringLiteral("public.rtf"), "{\\rtf1}"}};
    ClipboardCapture imageWithExtras = image;
    imageWithExtras.extras = rich.extras;

    const struct {
        ClipboardCapture capture;
        QString failingSuffix;
    } cases[] = {
        {image, QStringLiteral(".png")},
        {rich, QStringLiteral("-1.dat")},  // after the first extra was written
        {imageWithExtras, QStringLiteral("-0.dat")},  // after the image was written
    };
    add(textCapture(QStringLiteral("seed")));
    for (const auto& c : cases) {
        files->clearFailures();
        files->failOnSuffix(TestStoreFiles::Op::write, c.failingSuffix);
        LogCapture log;
        add(c.capture);
        EXPECT_EQ(texts(), QStringList{"seed"}) << c.failingSuffix.toStdString();
        EXPECT_TRUE(blobNames().isEmpty()) << blobNames().join(',').toStdString();
        EXPECT_EQ(log.count(QStringLiteral("保存剪贴板内容失败：写入失败（测试）")), 1);
    }
}

class ClipboardStoreTrimTest : public StoreOpsTest {
protected:
    ClipboardItem tiffWaiting(const QString& text, WallTime lastUsed)
    {
        ClipboardItem item = textItem(text, lastUsed);
        item.kind = ClipboardItem::Kind::image;
        item.imageFile = item.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tiff");
        return item;
    }
};

TEST_F(ClipboardStoreTrimTest, RecordsWaitingForConversionTakeNoPlaceInsideTheWindow)
{
    const WallTime t = now();
    const struct {
        std::vector<QString> newestFirst;  // "T" waits for conversion
        QStringList kept;
    } cases[] = {
        {{"T", "A", "B", "C"}, {"T", "A", "B"}},
        {{"A", "B", "T", "C"}, {"A", "B"}},
        {{"A", "B", "C"}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        std::vector<ClipboardItem> history;
        for (std::size_t i = 0; i < c.newestFirst.size(); ++i) {
            const WallTime used = t - seconds(double(i));
            history.push_back(c.newestFirst[i] == "T" ? tiffWaiting(c.newestFirst[i], used) : textItem(c.newestFirst[i], used));
        }
        std::reverse(history.begin(), history.end());  // storage order is not display order
        Access::change(*store, history);
        store->trim(2, 0, t);
        QStringList kept = texts();
        std::reverse(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.newestFirst.size();
    }

    // Once its conversion failed, a TIFF record counts like any other.
    std::vector<ClipboardItem> history{tiffWaiting("T", t), textItem("A", t - seconds(1)), textItem("B", t - seconds(2))};
    Access::failedArchives(*store).insert(history[0].id);
    Access::change(*store, history);
    store->trim(2, 0, t);
    EXPECT_EQ(texts(), (QStringList{"T", "A"}));
}

TEST_F(ClipboardStoreTrimTest, AgeCountsTheLaterOfPastedAndUsedAndSparesPinnedAndGrouped)
{
    const WallTime t = now();
    ClipboardItem pastedLately = textItem("pasted lately", hoursBefore(t, 25));
    pastedLately.lastPasted = hoursBefore(t, 1);
    ClipboardItem old = textItem("old", hoursBefore(t, 25));
    ClipboardItem atCutoff = textItem("at cut-off", hoursBefore(t, 24));
    ClipboardItem pinned = textItem("pinned", hoursBefore(t, 100));
    pinned.pinned = true;
    ClipboardItem grouped = textItem("grouped", hoursBefore(t, 100));
    grouped.groupID = QUuid::createUuid();
    const std::vector<ClipboardItem> history{pastedLately, old, atCutoff, pinned, grouped};
    Access::change(*store, history);
    store->trim(10, 0, t);
    EXPECT_EQ(store->items().size(), 5u) << "no age limit";

    store->trim(10, 1, t);
    EXPECT_EQ(texts(), (QStringList{"pasted lately", "at cut-off", "pinned", "grouped"}));

    store->trim(0, 0, t);
    EXPECT_EQ(texts(), (QStringList{"pinned", "grouped"})) << "pinned and grouped stay beyond the limit";
    EXPECT_EQ(store->maxUnpinnedItems(), 0);
}

TEST_F(ClipboardStoreTrimTest, RemovedRecordsLoseTheirFilesAndNothingRemovedSavesNothing)
{
    ClipboardCapture image;
    image.kind = ClipboardItem::Kind::image;
    image.png = QByteArray("PNG");
    image.fingerprint = QStringLiteral("img");
    add(image);
    sim->clock().advance(1);
    add(textCapture(QStringLiteral("newer")));
    settle();
    const int writes = historyWrites();

    store->trim(200, 0, now());
    settle();
    EXPECT_EQ(historyWrites(), writes);

    store->trim(1, 0, now());
    EXPECT_EQ(texts(), QStringList{"newer"});
    EXPECT_TRUE(blobNames().isEmpty());
    EXPECT_FALSE(store->canUndo());
    settle();
    EXPECT_EQ(historyWrites(), writes + 1);
}

class ClipboardStoreClearTest : public StoreOpsTest { };

TEST_F(ClipboardStoreClearTest, ClearingTakesOnlyUnpinnedUngroupedRecordsAsOneUndoStep)
{
    ClipboardItem pinned = textItem("pinned", now());
    pinned.pinned = true;
    ClipboardItem grouped = textItem("grouped", now());
    grouped.groupID = QUuid::createUuid();
    Access::change(*store, {pinned, grouped});
    settle();
    const int writes = historyWrites();
    store->clearUnpinned();
    EXPECT_FALSE(store->canUndo());
    settle();
    EXPECT_EQ(historyWrites(), writes);

    ClipboardCapture rich = textCapture(QStringLiteral("loose"));
    rich.extras = {{QStringLiteral("public.rtf"), "{\\rtf1}"}};
    add(rich);
    add(textCapture(QStringLiteral("another")));
    store->search(QStringLiteral("zz"), ClipboardFilter::all);  // fills the search cache
    store->clearUnpinned();
    EXPECT_EQ(texts(), (QStringList{"pinned", "grouped"}));
    EXPECT_TRUE(blobNames().isEmpty());
    EXPECT_TRUE(store->canUndo());
    for (const auto& [id, syllables] : Access::indexes(*store)) EXPECT_TRUE(find(id)) << "no entry of a removed record";

    EXPECT_EQ(store->undo(), 2);
    EXPECT_EQ(texts(), (QStringList{"pinned", "grouped", "loose", "another"}));
    EXPECT_EQ(blobNames().size(), 1);
}

class ClipboardStoreMarkUsedTest : public StoreOpsTest { };

TEST_F(ClipboardStoreMarkUsedTest, KeepPlaceStampsThePasteOnlyAndARepeatSavesNothing)
{
    const ClipboardItem older = textItem("older", hoursBefore(now(), 2));
    const ClipboardItem newer = textItem("newer", hoursBefore(now(), 1));
    Access::change(*store, {older, newer});
    settle();
    const int writes = historyWrites();

    const WallTime pasted = now();
    store->markUsed({older.id, older.id, QUuid::createUuid()}, true, pasted);
    EXPECT_EQ(find(older.id)->lastPasted, pasted);
    EXPECT_EQ(find(older.id)->lastUsed, older.lastUsed);
    EXPECT_EQ(store->sortedItems().front().id, newer.id);
    store->markUsed({older.id}, true, pasted);
    settle();
    EXPECT_EQ(historyWrites(), writes + 1);

    store->markUsed({older.id}, false, pasted);
    EXPECT_EQ(store->sortedItems().front().id, older.id);
    store->markUsed({older.id}, false, pasted);
    store->markUsed({QUuid::createUuid()}, false, pasted);
    settle();
    EXPECT_EQ(historyWrites(), writes + 2);
}

class ClipboardStoreRemoteFilesTest : public StoreOpsTest { };

TEST_F(ClipboardStoreRemoteFilesTest, ThePendingRecordOfTheTransferGetsItsLocalFiles)
{
    const QUuid transfer = QUuid::createUuid();
    ClipboardItem pending = textItem(QString(), hoursBefore(now(), 1));
    pending.kind = ClipboardItem::Kind::files;
    pending.text.reset();
    pending.fingerprint = QStringLiteral("remote");
    pending.remoteFiles = manifest(transfer);
    Access::change(*store, {pending});
    settle();
    const int writes = historyWrites();

    const QList<QUrl> local{QUrl::fromLocalFile(QStringLiteral("/tmp/a")), QUrl::fromLocalFile(QStringLiteral("/tmp/b"))};
    store->completeRemoteFiles(transfer, {});
    store->completeRemoteFiles(QUuid::createUuid(), local);
    EXPECT_EQ(store->items().at(0), pending);
    settle();
    EXPECT_EQ(historyWrites(), writes);

    store->completeRemoteFiles(transfer, local);
    ClipboardItem expected = pending;
    expected.fileURLs = local;
    expected.remoteFiles.reset();
    expected.fingerprint = QStringLiteral("180c5db4eed0e4073cbc0a7002d83e7654fa3c8e7169429acbfbcd87a122af8b");
    EXPECT_EQ(store->items().at(0), expected);
    settle();
    EXPECT_EQ(historyWrites(), writes + 1);
}
