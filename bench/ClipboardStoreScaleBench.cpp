// The clipboard history at 0, 1,000 and 10,000 distinct texts (mean 345 UTF-8 bytes, one third with
// Chinese): the time until the history is loaded, the resident memory and the heap each item costs
// beyond its UTF-8 text, the first keystroke of a search right after the load and a warm keystroke.
// Goals on this machine at 10,000 items: at most 600 bytes per item beyond the text, the first
// keystroke within 30 ms, a warm one within 5 ms, and every key of typed words within one frame
// (16.7 ms) on two cores that other work shares.
#include "ClipboardHistoryFixture.h"

#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>

namespace {

struct ScaledHistory {
    QString folder;
    std::int64_t utf8Bytes = 0;  // the UTF-8 bytes of all texts
};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "tovrane_clipboard_bench";
    static char* argv[] = {name, nullptr};
    // A widget application: the list benchmarks of the same executable build rows on it, whichever
    // of them runs first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    static auto* sim = new SimHost::Scope;  // the store reads the host's clock and scheduler
    (void)sim;
}

const ScaledHistory& scaledHistory(int count)
{
    static std::map<int, ScaledHistory> made;
    if (auto found = made.find(count); found != made.end()) return found->second;
    ensureApplication();
    static QTemporaryDir temp;  // kept to the end of the run, and removed then
    ScaledHistory h;
    h.folder = temp.path() + QStringLiteral("/History%1").arg(count);
    h.utf8Bytes = ClipboardHistoryFixture::write(h.folder, count);
    return made.emplace(count, std::move(h)).first->second;
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A store on the folder as the program opens it, returned once its history is in memory (the
// search syllables may still be in the making).
std::unique_ptr<ClipboardStore> openLoaded(const QString& folder)
{
    auto store = std::make_unique<ClipboardStore>(folder, ClipboardStore::ReadImageText(), nullptr,
                                                  ClipboardStore::Loading::inBackground);
    while (store->isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return store;
}

// Runs the main thread's events until the search syllables are built.
void awaitIndexing(ClipboardStore& store)
{
    while (store.isIndexing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The processor time of the calling thread so far.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

// A history loaded at once: the time it takes and the heap each item costs beyond its text.
static void BM_ClipboardScaleLoad(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ScaledHistory& h = scaledHistory(count);
    double perItem = 0, textHeap = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        auto store = std::make_unique<ClipboardStore>(h.folder);
        const std::size_t after = mallinfo2().uordblks;
        if (int(store->items().size()) != count) state.SkipWithError("history not loaded whole");
        state.PauseTiming();
        if (count > 0) perItem = (double(after) - double(before) - double(h.utf8Bytes)) / double(count);
        if (count > 0) {
            std::size_t heap = 0;
            for (const ClipboardItem& item : store->items()) heap += item.text ? item.text->heapBytes() : 0;
            textHeap = double(heap) / double(count);
        }
        store.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_item_beyond_text"] = perItem;
    state.counters["item_struct_bytes"] = double(sizeof(ClipboardItem));
    // What the texts themselves take (blocks as allocated, beside the mean UTF-8 length).
    state.counters["text_heap_bytes_per_item"] = textHeap;
    state.counters["text_utf8_bytes_per_item"] = count > 0 ? double(h.utf8Bytes) / double(count) : 0;
}
BENCHMARK(BM_ClipboardScaleLoad)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// As the program loads it: read in the background, the time until it is in place; then the
// resident memory and the heap per item once the search syllables are built as well.
static void BM_ClipboardScaleBackgroundLoad(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ScaledHistory& h = scaledHistory(count);
    double perItemIndexed = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        auto store = openLoaded(h.folder);
        if (int(store->items().size()) != count) state.SkipWithError("history not loaded whole");
        state.PauseTiming();
        awaitIndexing(*store);
        const std::size_t indexed = mallinfo2().uordblks;
        if (count > 0) perItemIndexed = (double(indexed) - double(before) - double(h.utf8Bytes)) / double(count);
        state.counters["resident_MB"] = residentMegabytes();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["with_search_syllables"] = perItemIndexed;
}
BENCHMARK(BM_ClipboardScaleBackgroundLoad)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first keystroke of a search right after the load (the first letter of a word of the
// history), and the whole word typed key by key right after the load.
static void BM_ClipboardScaleFirstKeystroke(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ScaledHistory& h = scaledHistory(count);
    const QString word = ClipboardHistoryFixture::typedWord();
    double firstKey = 0, wholeWord = 0, firstPinyin = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = openLoaded(h.folder);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(store->search(word.left(1), ClipboardFilter::all).size());
        firstKey += milliseconds(timer);
        for (qsizetype n = 2; n <= word.size(); ++n)
            benchmark::DoNotOptimize(store->search(word.left(n), ClipboardFilter::all).size());
        wholeWord += milliseconds(timer);
        state.PauseTiming();
        store.reset();
        store = openLoaded(h.folder);
        timer.restart();
        benchmark::DoNotOptimize(store->search(ClipboardHistoryFixture::pinyinInitials(), ClipboardFilter::all).size());
        firstPinyin += milliseconds(timer);
        store.reset();
        ++runs;
        state.ResumeTiming();
    }
    state.counters["first_key_ms"] = firstKey / runs;
    state.counters["whole_word_keys_ms"] = wholeWord / runs;
    state.counters["first_pinyin_key_ms"] = firstPinyin / runs;
}
BENCHMARK(BM_ClipboardScaleFirstKeystroke)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A keystroke once every structure is built.
static void BM_ClipboardScaleWarmKeystroke(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ScaledHistory& h = scaledHistory(count);
    auto store = openLoaded(h.folder);
    awaitIndexing(*store);
    const QStringList queries = {ClipboardHistoryFixture::typedWord(), ClipboardHistoryFixture::pinyinInitials(),
                                 QStringLiteral("#0042"), ClipboardHistoryFixture::chineseWords().front().left(2)};
    for (const QString& query : queries)
        for (int n = 1; n <= query.size(); ++n) store->search(query.left(n), ClipboardFilter::all);
    std::size_t i = 0;
    for (auto _ : state) {
        const QString& query = queries[qsizetype(i++ % std::size_t(queries.size()))];
        benchmark::DoNotOptimize(store->search(query, ClipboardFilter::all).size());
    }
}
BENCHMARK(BM_ClipboardScaleWarmKeystroke)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every key of words typed into the search, the words taken from the history's own texts (a
// sample drawn with a seed chosen now and printed; TOVRANE_CLIPBOARD_BENCH_SEED=n replays it):
// each sampled text's first three words typed key by key, once the search syllables are built
// and also right after the load. The median, the 99th percentile and the slowest key, each as
// the time until the search answered and as the processor time it took; the slowest keys printed.
static void BM_ClipboardScaleEveryKey(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ScaledHistory& h = scaledHistory(count);
    bool ok = false;
    unsigned seed = qEnvironmentVariable("TOVRANE_CLIPBOARD_BENCH_SEED").toUInt(&ok);
    if (!ok) seed = std::random_device{}();
    std::fprintf(stderr, "clipboard key seed: %u\n", seed);
    std::mt19937 random(seed);
    const QStringList texts = ClipboardHistoryFixture::texts(count);
    QStringList typed;
    for (int i = 0; i < 20; ++i) {
        const QStringList words = texts[qsizetype(random() % unsigned(texts.size()))].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        typed << words.mid(0, 3).join(QLatin1Char(' '));
    }
    // One keystroke: the query, the time until the search answered and the processor time the
    // main thread spent on it.
    struct Key {
        QString query;
        bool warm = false;
        double ms = 0;
        double cpuMs = 0;
    };
    std::vector<Key> keys;
    for (auto _ : state) {
        for (const bool warm : {false, true}) {
            auto store = openLoaded(h.folder);
            if (warm) awaitIndexing(*store);
            for (const QString& text : typed)
                for (qsizetype n = 1; n <= text.size(); ++n) {
                    const double cpuBefore = threadCpuMilliseconds();
                    QElapsedTimer timer;
                    timer.start();
                    benchmark::DoNotOptimize(store->search(text.left(n), ClipboardFilter::all).size());
                    const double ms = milliseconds(timer);
                    keys.push_back(Key{text.left(n), warm, ms, threadCpuMilliseconds() - cpuBefore});
                }
        }
    }
    const auto percentile = [&](auto field, std::size_t percent) {
        std::vector<double> values;
        for (const Key& key : keys) values.push_back(key.*field);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * percent / 100)];
    };
    state.counters["keys"] = double(keys.size());
    state.counters["median_ms"] = percentile(&Key::ms, 50);
    state.counters["p99_ms"] = percentile(&Key::ms, 99);
    state.counters["max_ms"] = percentile(&Key::ms, 100);
    state.counters["cpu_median_ms"] = percentile(&Key::cpuMs, 50);
    state.counters["cpu_p99_ms"] = percentile(&Key::cpuMs, 99);
    state.counters["cpu_max_ms"] = percentile(&Key::cpuMs, 100);
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.ms > b.ms; });
    for (std::size_t i = 0; i < std::min<std::size_t>(keys.size(), std::size_t(5)); ++i)
        std::fprintf(stderr, "slow key at %d items (%s): \"%s\" %.1f ms, %.1f ms of processor time\n", count,
                     keys[i].warm ? "syllables built" : "right after the load", qPrintable(keys[i].query), keys[i].ms,
                     keys[i].cpuMs);
}
BENCHMARK(BM_ClipboardScaleEveryKey)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
