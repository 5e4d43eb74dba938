// A history read in the background: what waits for it, and the search before its syllables exist.
#include "StoreOpsSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <future>

namespace {

class ClipboardStoreLoadingTest : public StoreOpsTest {
protected:
    // Writes a history of these texts (the first one newest) through a store that loads at once.
    void writeHistory(const QStringList& newestFirst)
    {
        for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
            add(textCapture(newestFirst[i]));
            sim.host().clock().advance(1);
        }
        ASSERT_TRUE(store->saveNow());
        store.reset();
    }
    std::unique_ptr<ClipboardStore> openInBackground()
    {
        return std::make_unique<ClipboardStore>(dir(), ClipboardStore::ReadImageText(), files,
                                                ClipboardStore::Loading::inBackground);
    }
    // Runs the main thread's events until `done` holds (at most 10 s).
    static bool runUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    QStringList displayTexts()
    {
        QStringList list;
        for (const ClipboardItem& item : store->sortedItems()) list.append(item.text.value_or(QString()));
        return list;
    }
};

TEST_F(ClipboardStoreLoadingTest, WhatIsAskedDuringTheLoadRunsOnTheLoadedHistoryAndNothingIsSavedBefore)
{
    writeHistory({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    const int writesBefore = historyWrites();

    files->holdReads(QStringLiteral("history.json"));
    store = openInBackground();
    ASSERT_TRUE(files->waitUntilHeld());
    EXPECT_TRUE(store->isLoading());
    EXPECT_TRUE(store->items().empty());

    // A copy equal to a loaded item, then a new one: both wait for the loaded history.
    add(textCapture(QStringLiteral("b")));
    sim.host().clock().advance(1);
    add(textCapture(QStringLiteral("new")));
    store->trim(1, 0, now());  // the limit that the configuration applies meanwhile
    sim.host().clock().advance(5);
    Access::drain(*store);
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(historyWrites(), writesBefore);  // an empty history never replaces the file

    files->release();
    ASSERT_TRUE(runUntil([&] { return !store->isLoading(); }));
    // The copy of "b" merged into the loaded record; trimming ran on the whole history.
    EXPECT_EQ(displayTexts(), (QStringList{QStringLiteral("new")}));
    EXPECT_EQ(historyWrites(), writesBefore);

    store->trim(200, 0, now());
    EXPECT_EQ(displayTexts(), (QStringList{QStringLiteral("new")}));
    settle();
    EXPECT_EQ(historyWrites(), writesBefore + 1);
    store = open();
    EXPECT_EQ(displayTexts(), (QStringList{QStringLiteral("new")}));
}

TEST_F(ClipboardStoreLoadingTest, EveryLoadedItemIsKeptBehindACopyMadeDuringTheLoad)
{
    writeHistory({QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    files->holdReads(QStringLiteral("history.json"));
    store = openInBackground();
    ASSERT_TRUE(files->waitUntilHeld());
    sim.host().clock().advance(1);
    add(textCapture(QStringLiteral("new")));
    files->release();
    ASSERT_TRUE(runUntil([&] { return !store->isLoading(); }));
    EXPECT_EQ(displayTexts(),
              (QStringList{QStringLiteral("new"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));

    settle();
    store = open();
    EXPECT_EQ(displayTexts(),
              (QStringList{QStringLiteral("new"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(ClipboardStoreLoadingTest, ASaveThatMustHappenNowTakesTheLoadOver)
{
    writeHistory({QStringLiteral("b"), QStringLiteral("a")});
    files->holdReads(QStringLiteral("history.json"));
    store = openInBackground();
    ASSERT_TRUE(files->waitUntilHeld());
    sim.host().clock().advance(1);
    add(textCapture(QStringLiteral("new")));

    // Quitting during the load: the save waits for the read and writes the whole history.
    auto released = std::async(std::launch::async, [&] { files->release(); });
    EXPECT_TRUE(store->saveNow());
    released.wait();
    EXPECT_FALSE(store->isLoading());
    store = open();
    EXPECT_EQ(displayTexts(), (QStringList{QStringLiteral("new"), QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(ClipboardStoreLoadingTest, ASearchBeforeTheSyllablesAreBuiltMatchesByTextAndNeverEncodes)
{
    writeHistory({QStringLiteral("中国"), QStringLiteral("report"), QStringLiteral("zg notes")});
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    store = openInBackground();
    Access::onIndexQueue(*store, [opened] { opened.wait_for(std::chrono::seconds(10)); });
    ASSERT_TRUE(runUntil([&] { return !store->isLoading(); }));
    ASSERT_TRUE(store->isIndexing());

    bool heardEnd = false;
    auto subscription = store->subscribeIndexing([&](bool indexing) { heardEnd = heardEnd || !indexing; });
    const auto found = [&](const QString& query) {
        QStringList list;
        for (const ClipboardItem& item : store->search(query, ClipboardFilter::all)) list.append(*item.text);
        return list;
    };
    EXPECT_EQ(found(QStringLiteral("zg")), (QStringList{QStringLiteral("zg notes")}));
    EXPECT_EQ(found(QStringLiteral("中")), (QStringList{QStringLiteral("中国")}));
    // Typed on once the build is done, a word is matched against the syllables again, not only
    // among what it found before.
    EXPECT_EQ(found(QStringLiteral("z")), (QStringList{QStringLiteral("zg notes")}));
    EXPECT_EQ(Access::pinyinEncodings(*store), 0u);

    gate.set_value();
    ASSERT_TRUE(runUntil([&] { return !store->isIndexing(); }));
    EXPECT_TRUE(heardEnd);
    EXPECT_EQ(found(QStringLiteral("zg")), (QStringList{QStringLiteral("中国"), QStringLiteral("zg notes")}));
    EXPECT_EQ(Access::pinyinEncodings(*store), 0u);  // every text was encoded in the background

    // A text changed after the build is encoded again when it is first searched.
    const QUuid id = store->sortedItems().front().id;
    ASSERT_EQ(store->updateText(QStringLiteral("银行"), id, false), ClipboardStore::TextEditResult::updated);
    EXPECT_EQ(found(QStringLiteral("yh")), (QStringList{QStringLiteral("银行")}));
}

}  // namespace
