#include "ClipboardStore/ClipboardHistoryJournal.h"
#include "ClipboardStore/ClipboardJson.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "StoreTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Access = ClipboardStoreTestAccess;
using Limits = ClipboardStore::JournalLimits;

// Every save appends what changed; nothing is folded in unless a test says so.
const Limits journalAlways{0, std::int64_t(1) << 40, std::chrono::hours(24)};

ClipboardItem textItem(const QString& text, std::int64_t lastUsedSeconds, bool pinned = false)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.text = text;
    item.fingerprint = ClipboardStore::fingerprint({text.toUtf8()});
    item.created = item.lastUsed = WallTime(std::chrono::seconds(lastUsedSeconds));
    item.pinned = pinned;
    return item;
}

ClipboardCapture textCapture(const QString& text)
{
    ClipboardCapture capture;
    capture.kind = ClipboardItem::Kind::text;
    capture.text = text;
    capture.fingerprint = ClipboardStore::fingerprint({text.toUtf8()});
    return capture;
}

// What a load of the history written whole gives: by last use, through the file's encoding.
std::vector<ClipboardItem> asWrittenWhole(std::vector<ClipboardItem> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const ClipboardItem& a, const ClipboardItem& b) { return a.lastUsed > b.lastUsed; });
    return ClipboardJson::decodeItems(ClipboardJson::encodeItems(items)).value();
}

}  // namespace

class ClipboardHistoryJournalTest : public ::testing::Test {
public:
    QString dir() const { return temp.path() + QStringLiteral("/Clipboard"); }
    QString path(const QString& name) const { return dir() + QLatin1Char('/') + name; }
    QString journal() const { return path(ClipboardHistoryJournal::fileName); }

    void put(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QByteArray contents(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<ClipboardStore> open(const Limits& limits = journalAlways)
    {
        auto store = std::make_unique<ClipboardStore>(dir(), ClipboardStore::ReadImageText(), files);
        Access::setJournalLimits(*store, limits);
        return store;
    }
    // The history as the next start reads the folder (read from a copy: a start folds the journal
    // in, and the store under test goes on with the folder).
    std::vector<ClipboardItem> onDisk()
    {
        TempFolder copy;
        for (const QString& name : QDir(dir()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(QFile::copy(path(name), copy.path() + QLatin1Char('/') + name));
        ClipboardStore reader(copy.path(), ClipboardStore::ReadImageText(), std::make_shared<TestStoreFiles>());
        return reader.items();
    }
    // A history file of three texts, the middle one pinned, and a pinned one in a manual place.
    void writeBase()
    {
        ClipboardItem placed = textItem(QStringLiteral("置顶一"), 1'700'000'300, true);
        placed.manualOrder = 1;
        ClipboardItem second = textItem(QStringLiteral("置顶二"), 1'700'000'200, true);
        second.manualOrder = 2;
        put(QStringLiteral("history.json"), ClipboardJson::encodeItems({textItem(QStringLiteral("最新"), 1'700'000'400), placed,
                                                                        second, textItem(QStringLiteral("old"), 1'700'000'100)}));
    }
    int historyWrites() const { return files->writes(QStringLiteral("history.json")); }
    WallTime now() { return sim->clock().wallNow(); }

    SimHost::Scope sim;
    TempFolder temp;
    std::shared_ptr<TestStoreFiles> files = std::make_shared<TestStoreFiles>();
};

// Each change, saved, leaves the history file as it was, and the next start reads exactly what a
// whole write would have given; a second change after it builds on the first.
TEST_F(ClipboardHistoryJournalTest, EachChangeIsReadBackAsAWholeWriteWouldGiveIt)
{
    struct Case {
        const char* name;
        std::function<void(ClipboardStore&, WallTime)> change;
    };
    const auto byText = [](ClipboardStore& store, const QString& text) {
        for (const ClipboardItem& item : store.items())
            if (item.text == text) return item.id;
        ADD_FAILURE() << text.toStdString();
        return QUuid();
    };
    const Case cases[] = {
        {"add", [](ClipboardStore& s, WallTime t) { s.add(textCapture(QStringLiteral("新的一项")), 100, 0, false, t); }},
        {"add two in one second",
         [](ClipboardStore& s, WallTime t) {
             s.add(textCapture(QStringLiteral("先")), 100, 0, false, t);
             s.add(textCapture(QStringLiteral("后")), 100, 0, false, t + std::chrono::milliseconds(300));
         }},
        {"add an equal text", [](ClipboardStore& s, WallTime t) { s.add(textCapture(QStringLiteral("old")), 100, 0, false, t); }},
        {"remove", [&](ClipboardStore& s, WallTime) { s.deleteItems({byText(s, QStringLiteral("最新"))}); }},
        {"pin", [&](ClipboardStore& s, WallTime) { s.togglePin(byText(s, QStringLiteral("old"))); }},
        {"unpin", [&](ClipboardStore& s, WallTime) { s.togglePin(byText(s, QStringLiteral("置顶二"))); }},
        {"move",
         [&](ClipboardStore& s, WallTime) { EXPECT_TRUE(s.moveItem(byText(s, QStringLiteral("置顶二")), -1, std::nullopt)); }},
        {"mark used", [&](ClipboardStore& s, WallTime t) { s.markUsed({byText(s, QStringLiteral("old"))}, false, t); }},
        {"note",
         [&](ClipboardStore& s, WallTime) { s.setNote(QStringLiteral("备注"), std::nullopt, byText(s, QStringLiteral("old"))); }},
        {"clear unpinned", [](ClipboardStore& s, WallTime) { s.clearUnpinned(); }},
        {"remove everything",
         [](ClipboardStore& s, WallTime) {
             std::vector<QUuid> ids;
             for (const ClipboardItem& item : s.items()) ids.push_back(item.id);
             s.deleteItems(ids);
         }},
        {"remove, then undo",
         [&](ClipboardStore& s, WallTime) {
             s.deleteItems({byText(s, QStringLiteral("置顶一"))});
             EXPECT_EQ(s.undo(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        writeBase();
        const QByteArray base = contents(QStringLiteral("history.json"));
        const int writesBefore = historyWrites();
        auto store = open();
        sim->clock().advance(60);
        c.change(*store, now());
        ASSERT_TRUE(store->saveNow());
        EXPECT_EQ(historyWrites(), writesBefore) << "the history file is not rewritten";
        EXPECT_EQ(contents(QStringLiteral("history.json")), base);
        EXPECT_EQ(onDisk(), asWrittenWhole(store->items()));

        sim->clock().advance(60);
        store->add(textCapture(QStringLiteral("later")), 100, 0, false, now());
        ASSERT_TRUE(store->saveNow());
        EXPECT_EQ(onDisk(), asWrittenWhole(store->items()));
        // Written whole, the file alone holds the same history, and the journal is gone.
        ASSERT_TRUE(store->saveWhole());
        EXPECT_FALSE(QFileInfo::exists(journal()));
        EXPECT_EQ(ClipboardJson::decodeItems(contents(QStringLiteral("history.json"))).value(), asWrittenWhole(store->items()));
    }
}

// What a start finds beside the history file: a journal cut off or damaged in its last record,
// one with no history file, one left from before the history file was written whole, and bytes
// that are no journal or no file. Each gives one line, loses nothing that was whole (what it
// cannot take is kept aside, with the payload files it may name), and the next save leaves a
// folder that reads back in full.
TEST_F(ClipboardHistoryJournalTest, AStartTakesWhatTheJournalHoldsWholeAndNothingElse)
{
    enum class Expect { both, firstOnly, none, onlyAdded };
    struct Case {
        const char* name;
        std::function<void(ClipboardHistoryJournalTest&, const QByteArray& journalAfterFirst)> damage;
        Expect expect;
        const char* line;  // in the one log line, or empty for none
        bool keptAside = false;
    };
    const Case cases[] = {
        {"whole", [](auto&, const QByteArray&) {}, Expect::both, ""},
        {"last record cut off",
         [](ClipboardHistoryJournalTest& t, const QByteArray&) {
             const QByteArray all = t.contents(ClipboardHistoryJournal::fileName);
             t.put(ClipboardHistoryJournal::fileName, all.left(all.size() - 5));
         },
         Expect::firstOnly, "没有写完"},
        {"last record cut inside its length",
         [](ClipboardHistoryJournalTest& t, const QByteArray& first) {
             const QByteArray all = t.contents(ClipboardHistoryJournal::fileName);
             t.put(ClipboardHistoryJournal::fileName, all.left(first.size() + 3));
         },
         Expect::firstOnly, "没有写完"},
        {"its only record cut off",
         [](ClipboardHistoryJournalTest& t, const QByteArray& first) {
             // Nothing whole to fold in at the start: the next save appends where the header ends.
             const qsizetype header = ClipboardHistoryJournal::encodeHeader(
                                          ClipboardHistoryJournal::Base::of(t.contents(QStringLiteral("history.json"))))
                                          .size();
             ASSERT_LT(header + 20, first.size());
             t.put(ClipboardHistoryJournal::fileName, first.left(header + 20));
         },
         Expect::none, "没有写完"},
        {"last record damaged",
         [](ClipboardHistoryJournalTest& t, const QByteArray&) {
             QByteArray all = t.contents(ClipboardHistoryJournal::fileName);
             all[all.size() - 2] = char(all[all.size() - 2] ^ 0x20);
             t.put(ClipboardHistoryJournal::fileName, all);
         },
         Expect::firstOnly, "校验不符"},
        {"no history file",
         [](ClipboardHistoryJournalTest& t, const QByteArray&) { QFile::remove(t.path(QStringLiteral("history.json"))); },
         Expect::onlyAdded, "空的历史"},
        {"history file newer than the journal",
         [](ClipboardHistoryJournalTest& t, const QByteArray&) {
             // The history was written whole, and the process ended before the journal went.
             const QByteArray left = t.contents(ClipboardHistoryJournal::fileName);
             auto store = t.open();
             ASSERT_TRUE(store->saveWhole());
             store.reset();
             t.put(ClipboardHistoryJournal::fileName, left);
         },
         Expect::both, "早于"},
        {"not a journal",
         [](ClipboardHistoryJournalTest& t, const QByteArray&) { t.put(ClipboardHistoryJournal::fileName, "[1,2,3]\n"); },
         Expect::none, "不是变更记录", true},
        {"empty", [](ClipboardHistoryJournalTest& t, const QByteArray&) { t.put(ClipboardHistoryJournal::fileName, {}); },
         Expect::none, "不是变更记录", true},
        {"a FIFO in its place",
         [](ClipboardHistoryJournalTest& t, const QByteArray&) {
             QFile::remove(t.journal());
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.journal()).constData(), 0600), 0);
         },
         Expect::none, "无法读取", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        writeBase();
        std::vector<ClipboardItem> base, afterFirst, afterBoth;
        QByteArray journalAfterFirst;
        ClipboardItem added;
        {
            auto store = open();
            base = asWrittenWhole(store->items());
            sim->clock().advance(60);
            store->add(textCapture(QStringLiteral("第一次保存")), 100, 0, false, now());
            ASSERT_TRUE(store->saveNow());
            afterFirst = asWrittenWhole(store->items());
            journalAfterFirst = contents(ClipboardHistoryJournal::fileName);
            for (const ClipboardItem& item : store->items())
                if (item.text == QStringLiteral("第一次保存")) added = item;
            store->deleteItems({store->items().front().id});
            ASSERT_TRUE(store->saveNow());
            afterBoth = asWrittenWhole(store->items());
        }
        c.damage(*this, journalAfterFirst);
        put(QStringLiteral("blobs/ABANDONED.png"), "no item names it");

        LogCapture log;
        auto store = open();
        switch (c.expect) {
        case Expect::both: EXPECT_EQ(store->items(), afterBoth); break;
        case Expect::firstOnly: EXPECT_EQ(store->items(), afterFirst); break;
        case Expect::none: EXPECT_EQ(store->items(), base); break;
        case Expect::onlyAdded: EXPECT_EQ(store->items(), asWrittenWhole({added})); break;
        }
        int journalLines = 0;
        for (const Log::Record& r : log.records()) journalLines += r.message.contains(QStringLiteral("变更记录")) ? 1 : 0;
        EXPECT_EQ(journalLines, *c.line ? 1 : 0);
        if (*c.line) {
            EXPECT_EQ(log.count(QString::fromUtf8(c.line)), 1);
        }
        EXPECT_EQ(log.count(QStringLiteral("读取剪贴板历史失败")), 0);
        EXPECT_EQ(QDir(dir()).entryList({QStringLiteral("history-unreadable-*.journal")}, QDir::AllEntries | QDir::System).size(),
                  c.keptAside ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(path(QStringLiteral("blobs/ABANDONED.png"))), c.keptAside)
            << "swept unless a journal lies aside";

        // What comes next is saved after what was whole, and reads back without a word.
        sim->clock().advance(60);
        store->add(textCapture(QStringLiteral("之后")), 100, 0, false, now());
        ASSERT_TRUE(store->saveNow());
        LogCapture quiet;
        EXPECT_EQ(onDisk(), asWrittenWhole(store->items()));
        EXPECT_EQ(quiet.count(QStringLiteral("变更记录")), 0);
    }
}

// With the default limits a history of more than a mebibyte saves one change (the save on quit)
// as a record of about that change's size, and the history file stays as it was.
TEST_F(ClipboardHistoryJournalTest, OneChangeToALargeHistoryWritesAboutTheChangeAlone)
{
    std::vector<ClipboardItem> items;
    for (int i = 0; i < 24; ++i)
        items.push_back(textItem(QStringLiteral("%1 ").arg(i) + QString(64 << 10, QChar(u'x')), 1'700'000'000 + i));
    put(QStringLiteral("history.json"), ClipboardJson::encodeItems(asWrittenWhole(items)));
    const qint64 historySize = QFileInfo(path(QStringLiteral("history.json"))).size();
    ASSERT_GT(historySize, Limits{}.wholeBelow);

    auto store = open(Limits{});
    store->setNote(QStringLiteral("改了一处"), std::nullopt, store->items().back().id);
    ASSERT_TRUE(store->enqueueSave(true));
    EXPECT_EQ(historyWrites(), 0);
    const qint64 journalSize = QFileInfo(journal()).size();
    EXPECT_GT(journalSize, 64 << 10) << "the changed item, whole";
    EXPECT_LT(journalSize, (64 << 10) + 1024);
    EXPECT_EQ(onDisk(), asWrittenWhole(store->items()));
    // Nothing changed since: a second save writes nothing at all.
    ASSERT_TRUE(store->enqueueSave(true));
    EXPECT_EQ(QFileInfo(journal()).size(), journalSize);
}

// A journal past its bound is folded into the history file by the save that passed it, off the
// main thread; after a start that read changes from it, it is folded in as well.
TEST_F(ClipboardHistoryJournalTest, TheJournalIsFoldedInPastItsBoundAndAfterAStartThatReadIt)
{
    writeBase();
    auto store = open(Limits{0, 600, std::chrono::hours(24)});
    store->setNote(QStringLiteral("短"), std::nullopt, store->items().front().id);
    ASSERT_TRUE(store->saveNow());
    ASSERT_TRUE(QFileInfo::exists(journal())) << "under the bound";
    const int written = historyWrites();

    store->add(textCapture(QString(700, QChar(u'长'))), 100, 0, false, now());
    ASSERT_TRUE(store->enqueueSave(false));
    Access::drain(*store);
    EXPECT_EQ(historyWrites(), written + 1);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_EQ(ClipboardJson::decodeItems(contents(QStringLiteral("history.json"))).value(), asWrittenWhole(store->items()));

    store->setNote(QStringLiteral("再改"), std::nullopt, store->items().front().id);
    ASSERT_TRUE(store->saveNow());
    const auto expected = asWrittenWhole(store->items());
    store.reset();
    ASSERT_TRUE(QFileInfo::exists(journal()));
    auto next = open();
    Access::drain(*next);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_EQ(ClipboardJson::decodeItems(contents(QStringLiteral("history.json"))).value(), expected);
}

namespace {

// The real file system, where a whole write of "history.json" can be made to stop after its first
// piece until the test lets it go on.
class PausingFiles final : public FaultyStoreFiles {
public:
    std::atomic<bool> armed{false};
    Status writeStreamed(const QString& path, const Producer& produce) override
    {
        if (!armed || QFileInfo(path).fileName() != QStringLiteral("history.json"))
            return FaultyStoreFiles::writeStreamed(path, produce);
        return FaultyStoreFiles::writeStreamed(path, [&](const Put& put) {
            bool first = true;
            return produce([&](const QByteArray& piece) {
                if (std::exchange(first, false)) {
                    std::unique_lock lock(mutex);
                    paused = true;
                    wake.notify_all();
                    wake.wait(lock, [&] { return goOn; });
                }
                return put(piece);
            });
        });
    }
    bool waitUntilPaused()
    {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, std::chrono::seconds(60), [&] { return paused; });
    }
    void letGo()
    {
        std::lock_guard lock(mutex);
        goOn = true;
        wake.notify_all();
    }

private:
    bool fails(Op, const QString&, const QString&) override { return false; }
    std::mutex mutex;
    std::condition_variable wake;
    bool paused = false;
    bool goOn = false;
};

}  // namespace

// The save on quit does not wait for a fold under way: the fold stops, the history file stays as
// it was, and the change is in the journal.
TEST_F(ClipboardHistoryJournalTest, ASaveThatWaitsStopsAFoldUnderWay)
{
    std::vector<ClipboardItem> items;
    for (int i = 0; i < 40; ++i) items.push_back(textItem(QStringLiteral("项 %1").arg(i), 1'700'000'000 + i));
    put(QStringLiteral("history.json"), ClipboardJson::encodeItems(asWrittenWhole(items)));
    const QByteArray base = contents(QStringLiteral("history.json"));
    auto pausing = std::make_shared<PausingFiles>();
    auto store = std::make_unique<ClipboardStore>(dir(), ClipboardStore::ReadImageText(), pausing);
    Access::setJournalLimits(*store, Limits{0, 10, std::chrono::hours(24)});

    pausing->armed = true;
    store->add(textCapture(QString(4000, QChar(u'长'))), 100, 0, false, now());  // past the bound
    ASSERT_TRUE(store->enqueueSave(false));  // appends, then folds: held after its first piece
    ASSERT_TRUE(pausing->waitUntilPaused());
    const std::uint64_t before = Access::syncSaves(*store);
    std::thread release([&] {
        while (Access::syncSaves(*store) == before) std::this_thread::yield();
        pausing->letGo();
    });
    store->setNote(QStringLiteral("退出之前"), std::nullopt, store->items().back().id);
    const bool saved = store->enqueueSave(true);
    release.join();
    ASSERT_TRUE(saved);
    EXPECT_EQ(contents(QStringLiteral("history.json")), base) << "the fold stopped";
    EXPECT_EQ(onDisk(), asWrittenWhole(store->items()));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("history.journal"), QStringLiteral("history.json")}))
        << "the stopped write left nothing behind";
}

// A process killed at any moment of its saves (an append, a whole write, between them) leaves a
// folder that the next start reads without a failure, holding every change whose save returned.
TEST(ClipboardHistoryKill, AKillAtAnyMomentLosesNoSavedChangeAndLeavesAReadableFolder)
{
    SimHost::Scope sim;
    const unsigned seed = unsigned(std::random_device{}());
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const QString writer = TestPaths::required("TOVRANE_TEST_HISTORY_WRITER");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TempFolder temp;
        const QString folder = temp.path() + QStringLiteral("/Clipboard");
        const unsigned runSeed = unsigned(random());
        QProcess process;
        process.start(writer, {folder, QString::number(runSeed)});
        ASSERT_TRUE(process.waitForStarted(30'000));
        const int target = int(random() % 40);
        int confirmed = -1;
        while (confirmed < target) {
            if (!process.canReadLine() && !process.waitForReadyRead(60'000)) break;
            while (process.canReadLine()) confirmed = process.readLine().trimmed().toInt();
        }
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30'000);
        ASSERT_GE(confirmed, target) << process.readAllStandardError().toStdString();

        // The texts on disk: those of 0…n without those removed, for the last n that returned or
        // the one after it.
        const auto expectedAfter = [&](int n) {
            std::set<int> numbers;
            for (int i = 0; i <= n; ++i) {
                numbers.insert(i);
                if (i % 7 == 6) numbers.erase(i - 5);
            }
            return numbers;
        };
        LogCapture log;
        ClipboardStore store(folder, ClipboardStore::ReadImageText(), std::make_shared<TestStoreFiles>());
        std::set<int> found;
        for (const ClipboardItem& item : store.items()) {
            const QString text = item.text.value_or(QString());
            EXPECT_TRUE(text.contains(QStringLiteral(" %1 ").arg(runSeed)));
            found.insert(text.mid(1, text.indexOf(QLatin1Char(' ')) - 1).toInt());
        }
        EXPECT_EQ(found.size(), store.items().size()) << "no text twice";
        EXPECT_TRUE(found == expectedAfter(confirmed) || found == expectedAfter(confirmed + 1))
            << "after " << confirmed << ": " << found.size() << " texts";
        EXPECT_EQ(log.count(QStringLiteral("读取剪贴板历史失败")), 0);
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("history-unreadable-*")}), QStringList());
    }
}
