// Keeping the content index in step with the names the file index lists: what is queued, what is
// removed, and the end-to-end path from a change in the home folder to a search inside files.

#include "ContentIndexFixture.h"

#include "FileIndexFixture.h"
#include "FileSearch/Content/ContentIndex.h"
#include "FileSearch/Index/FileIndex.h"
#include "FileSearch/Index/FolderEntries.h"
#include "FileSearch/Index/IndexedFolders.h"
#include "Platform/Linux/InotifyFileSystemEvents.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/Text.h"
#include "support/Gate.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

using ContentIndexFixture::ContentIndexTest;

namespace {

// The name table of a folder: each name with its flags, in order.
FolderEntries syncTable(const std::vector<std::pair<QString, std::uint8_t>>& names)
{
    FolderEntries table;
    for (const auto& [name, flags] : names) {
        table.items.append(table.store(name, flags));
        if (!(flags & FolderEntries::alias)) ++table.count;
    }
    return table;
}

void syncSparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(f.resize(size));
}

class ContentSync : public ContentIndexTest {
protected:
    // The published document count, taken on the main thread without advancing the clock: only a
    // forced publication changes it between two syncs.
    int publishedDocuments()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return index->documentCount().value();
    }
    // The pending paths as a queued operation left them, before the reading it schedules takes
    // them: the queue is held while the operation and the look queue up behind it.
    QStringList pendingAfter(const std::function<void()>& operation)
    {
        Gate gate;
        index->workQueue().async([&gate] { gate.pass(); });
        gate.awaitArrival();
        operation();
        QStringList paths;
        index->workQueue().async([&] { paths = index->pendingPaths(); });
        gate.open();
        index->workQueue().sync([] {});
        paths.sort();
        return paths;
    }
};

TEST_F(ContentSync, OnlyDocumentNamesOfContentFoldersAreExamined)
{
    const QString plain = write(QStringLiteral("notes.txt"), "notes");
    write(QStringLiteral(".hidden.txt"), "hidden");
    write(QStringLiteral("picture.unknownkind"), "x");
    write(QStringLiteral("shown.txt"), "shown");
    write(QStringLiteral("node_modules/lib.txt"), "library");
    QHash<QString, FolderEntries> folders;
    folders.insert(docs(), syncTable({{QStringLiteral("notes.txt"), 0},
                                      {QStringLiteral(".hidden.txt"), 0},
                                      {QStringLiteral("picture.unknownkind"), 0},
                                      {QStringLiteral("node_modules"), FolderEntries::folder},
                                      {QStringLiteral("Folder.txt"), FolderEntries::folder},
                                      {QStringLiteral("real.txt"), FolderEntries::aliased},
                                      {QStringLiteral("shown.txt"), FolderEntries::alias}}));
    folders.insert(doc(QStringLiteral("node_modules")), syncTable({{QStringLiteral("lib.txt"), 0}}));
    EXPECT_EQ(pendingAfter([&] { index->sync(folders); }), QStringList{plain});  // real.txt does not exist

    // A stored document below an excluded folder is neither examined nor removed.
    indexDocuments({doc(QStringLiteral("node_modules/lib.txt"))});
    ASSERT_TRUE(QFile::remove(doc(QStringLiteral("node_modules/lib.txt"))));
    index->sync(folders);
    settle();
    EXPECT_TRUE(row(doc(QStringLiteral("node_modules/lib.txt"))).has_value());
}

TEST_F(ContentSync, SizesAndUnchangedFilesDecideWhatIsQueuedOrRemoved)
{
    const QString empty = write(QStringLiteral("empty.txt"), "was here");
    const QString same = write(QStringLiteral("same.txt"), "same text", 1'700'000'000);
    const QString grown = write(QStringLiteral("grown.txt"), "short", 1'700'000'000);
    const QString office = write(QStringLiteral("big.docx"), "tiny stand-in");
    indexDocuments({empty, same, grown, office});
    ASSERT_TRUE(row(office).has_value());
    write(QStringLiteral("empty.txt"), "");
    write(QStringLiteral("grown.txt"), "longer now", 1'700'000'000);  // same mtime, other size
    syncSparseFile(office, 40ll << 20);
    const QString image = doc(QStringLiteral("exact.png"));
    const QString tooLarge = doc(QStringLiteral("over.png"));
    syncSparseFile(image, 50ll << 20);
    syncSparseFile(tooLarge, (50ll << 20) + 1);
    onQueue([&] { index->enqueue(same, ContentExtractor::Kind::text); });  // an earlier entry, now current

    const QStringList queued = pendingAfter([&] { index->sync({empty, same, grown, office, image, tooLarge}, {}); });
    EXPECT_EQ(queued, (QStringList{image, grown}));
    EXPECT_FALSE(row(empty).has_value());
    EXPECT_FALSE(row(office).has_value());
    EXPECT_TRUE(row(same).has_value());
}

TEST_F(ContentSync, PathsAreComparedFiveHundredAndTwelveAtATime)
{
    QStringList files;
    for (int i = 0; i < 513; ++i) files.append(write(QStringLiteral("many/%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
    int singleLookups = 0;
    onQueue([&] { singleLookups = index->keptLookupsForTesting; });
    EXPECT_EQ(pendingAfter([&] { index->sync(files, {}); }).size(), 513);
    int after = 0;
    onQueue([&] { after = index->keptLookupsForTesting; });
    EXPECT_EQ(after - singleLookups, 1);  // 512 in one statement, then the last one alone
}

TEST_F(ContentSync, AFolderScopeRemovesWhatTheCallerNoLongerListed)
{
    const QString kept = write(QStringLiteral("Proj/kept.txt"), "kept");
    const QString gone = write(QStringLiteral("Proj/gone.txt"), "gone");
    const QString below = write(QStringLiteral("Proj/sub/below.txt"), "below");
    const QString elsewhere = write(QStringLiteral("Other/else.txt"), "else");
    indexDocuments({kept, gone, below, elsewhere});
    ASSERT_EQ(publishedDocuments(), 4);

    index->sync({kept}, {ContentIndex::Scope::of(doc(QStringLiteral("Proj")), false)});
    settle();
    EXPECT_FALSE(row(gone).has_value());
    EXPECT_TRUE(row(kept) && row(below) && row(elsewhere));

    // A whole subtree gone: no files, a recursive scope; the publication does not wait.
    index->sync(QStringList{}, {ContentIndex::Scope::of(doc(QStringLiteral("Proj")), true)});
    settle();
    EXPECT_FALSE(row(kept) || row(below));
    EXPECT_TRUE(row(elsewhere).has_value());
    EXPECT_EQ(publishedDocuments(), 1);
}

TEST_F(ContentSync, AfterAScanMovedAndDecomposedNamesAreRemovedWhenAbsent)
{
    const QString old = write(QStringLiteral("Notes/old name.txt"), "moved text");
    const QString decomposed = write(QStringLiteral("Caf\u0065\u0301/me\u0301mo.txt"), "memo");
    const QString stays = write(QStringLiteral("Notes/stays.txt"), "stays");
    indexDocuments({old, decomposed, stays});
    ASSERT_TRUE(row(decomposed).has_value());
    ASSERT_TRUE(QFile::rename(old, doc(QStringLiteral("Notes/new name.txt"))));
    ASSERT_TRUE(QFile::remove(decomposed));

    QHash<QString, FolderEntries> tables;
    tables.insert(doc(QStringLiteral("Notes")),
                  syncTable({{QStringLiteral("new name.txt"), 0}, {QStringLiteral("stays.txt"), 0}}));
    tables.insert(doc(QStringLiteral("Café")), syncTable({}));
    const IndexedFolders folders(tables);
    index->removeMissing(folders, {ContentIndex::Scope::of(doc(QStringLiteral("Notes")), true),
                                   ContentIndex::Scope::of(doc(QStringLiteral("Café")), false)});
    EXPECT_EQ(pendingAfter([&] { index->sync(folders); }), QStringList{doc(QStringLiteral("Notes/new name.txt"))});
    EXPECT_FALSE(row(old).has_value());
    EXPECT_FALSE(row(decomposed).has_value());
    EXPECT_TRUE(row(stays).has_value());
}

TEST_F(ContentSync, PruningKeepsOnlyWhatLiesUnderTheRoots)
{
    const QString a = write(QStringLiteral("a/one.txt"), "one");
    const QString b = write(QStringLiteral("b/two.txt"), "two");
    indexDocuments({a, b});
    const QString waiting = write(QStringLiteral("b/waiting.txt"), "waiting");
    onQueue([&] { index->enqueue(waiting, ContentExtractor::Kind::text); });

    index->prune({QStringLiteral("/")});
    settle();
    EXPECT_TRUE(row(a) && row(b));

    LogCapture log;
    EXPECT_EQ(pendingAfter([&] { index->prune({doc(QStringLiteral("a"))}); }), QStringList{});
    EXPECT_TRUE(row(a).has_value());
    EXPECT_FALSE(row(b).has_value());
    index->prune({});
    settle();
    EXPECT_FALSE(row(a).has_value());
    EXPECT_EQ(log.count(QStringLiteral("内容索引：去掉范围外的 1 个文件")), 2);
    EXPECT_EQ(publishedDocuments(), 0);
}

TEST(ContentFileInfos, FewPathsOnTheCallingThreadManyInStridedIterationsInOrder)
{
    EXPECT_EQ(ContentIndex::fileInfoIterations(4), 1);
    EXPECT_EQ(ContentIndex::fileInfoIterations(5), 5);
    EXPECT_EQ(ContentIndex::fileInfoIterations(100), 8);
    TempFolder folder;
    QStringList paths;
    for (int i = 0; i < 100; ++i) {
        paths.append(folder.file(QStringLiteral("f%1").arg(i)));
        if (i % 3 != 0) ContentIndexFixture::writeDocument(paths.back(), QByteArray(i, 'x'));
    }
    const auto infos = ContentIndex::fileInfos(paths);
    ASSERT_EQ(infos.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        if (i % 3 == 0)
            EXPECT_FALSE(infos[std::size_t(i)].has_value()) << i;
        else
            EXPECT_EQ(infos[std::size_t(i)]->size, i) << i;
    }
}

// The file index over a temporary home with real inotify streams, attached to a content index.
class ContentWithFileIndex : public testing::Test {
protected:
    static SimHost::Options realEvents()
    {
        SimHost::Options o;
        o.fileSystemEvents = std::make_unique<InotifyFileSystemEvents>(Scheduler::system());
        return o;
    }
    SimHost::Scope host{realEvents()};
    TempFolder tmp;
    std::shared_ptr<ContentIndex> content = std::make_shared<ContentIndex>(tmp.file(QStringLiteral("index")), Scheduler::system(),
                                                                           ContentIndexFixture::bytesReader());

    // Opens the panel (which applies the pending changes) and lets both indexes finish.
    void showPanelAndSettle(FileIndex& index)
    {
        index.setPanelVisible(false);
        index.setPanelVisible(true);
        FileIndexFixture::IndexTest::settle(index);
        for (int i = 0; i < 100000; ++i) {
            bool idle = false;
            content->workQueue().sync([&] { idle = !content->isWorking(); });
            if (idle) break;
        }
        FileIndexFixture::IndexTest::settle(index);
    }
    QStringList found(const QString& text)
    {
        std::optional<QStringList> paths;
        content->search(text, 50, std::nullopt, {}, Locked<bool>(false), [&](std::vector<ContentIndex::Hit> hits) {
            paths.emplace();
            for (const auto& hit : hits) paths->append(hit.path);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!paths && std::chrono::steady_clock::now() < deadline) {
            content->searchQueue().sync([] {});
            QCoreApplication::processEvents();
        }
        return paths.value_or(QStringList{QStringLiteral("(no answer)")});
    }
};

TEST_F(ContentWithFileIndex, AMarkdownFileIsFoundByItsWordsThroughEditRenameAndDelete)
{
    const QString home = tmp.path() + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/Documents/node_modules"));
    host->simFileManager().setHomeDirectory(home);
    FileIndex::Options o;
    o.mainRoots = {home};
    o.mountedVolumes = [] { return std::vector<SearchVolume>{}; };
    o.hasContentKind = [](const QString& name) { return ContentExtractor::kind(name).has_value(); };
    auto index = FileIndex::create(std::move(o));
    content->start();
    index->setContentIndex(content);
    index->start();
    showPanelAndSettle(*index);

    const QString file = home + QStringLiteral("/Documents/plan.md");
    ContentIndexFixture::writeDocument(file, "# Plan\nthe zanzibarite figures");
    ContentIndexFixture::writeDocument(home + QStringLiteral("/Documents/node_modules/dep.md"),
                                       "zanzibarite inside a dependency");
    showPanelAndSettle(*index);
    EXPECT_EQ(found(QStringLiteral("zanzibarite")), QStringList{file});

    ContentIndexFixture::writeDocument(file, "# Plan\nnow the quokkalike figures, changed");
    showPanelAndSettle(*index);
    EXPECT_EQ(found(QStringLiteral("quokkalike")), QStringList{file});
    EXPECT_EQ(found(QStringLiteral("zanzibarite")), QStringList{});

    const QString renamed = home + QStringLiteral("/Documents/renamed plan.md");
    ASSERT_TRUE(QFile::rename(file, renamed));
    showPanelAndSettle(*index);
    EXPECT_EQ(found(QStringLiteral("quokkalike")), QStringList{renamed});

    ASSERT_TRUE(QFile::remove(renamed));
    showPanelAndSettle(*index);
    EXPECT_EQ(found(QStringLiteral("quokkalike")), QStringList{});
    content->stop(false);
    content->workQueue().sync([] {});
}

}  // namespace
