// The history list over 10,000 results in a 400 × 460 viewport (offscreen platform): the first
// update (descriptors, estimates, offsets and the first band of live cells), an update whose
// results did not change, one scroll step of a viewport's height down the whole list, and a
// hover move from one row to the next.
// Targets on this machine: (a) ≤ 100 ms, (b) ≤ 2 ms, (c) median ≤ 4 ms a step, (d) ≤ 1 ms.
#include "Clipboard/Panel/ClipboardHistoryList.h"
#include "Clipboard/Panel/ClipboardHistoryViews.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "BenchWords.h"
#include "ClipboardHistoryFixture.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/UI/Symbol.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <time.h>

namespace {

struct ListWorld {
    SimHost::Scope* sim;
    QTemporaryDir temp;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardPanelModel> model;
    std::vector<ClipboardItem> results;
};

ListWorld& world()
{
    static ListWorld* made = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tovrane_clipboard_bench";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        // The symbols of the bundle the build assembled beside bench/ (else every row logs them missing).
        const QString bundle = qEnvironmentVariableIsSet("TOVRANE_BUNDLE_DIR")
                                   ? qEnvironmentVariable("TOVRANE_BUNDLE_DIR")
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/../Tovrane.app");
        Symbol::setFolder(QDir::cleanPath(bundle + QStringLiteral("/Contents/Resources/symbols")));
        auto* w = new ListWorld;
        w->sim = new SimHost::Scope;
        w->store = std::make_unique<ClipboardStore>(w->temp.path() + QStringLiteral("/Clipboard"));
        w->model = std::make_unique<ClipboardPanelModel>(*w->store, w->sim->host().sharedPasteboard());
        // The rows' words, from a seed of this run: five Chinese words, five Latin ones.
        std::mt19937 random(benchWords::seed("TOVRANE_CLIPBOARD_LIST_SEED", "clipboard list rows"));
        QStringList words = benchWords::distinct(5, [&] { return benchWords::han(random, 2, 4); });
        words += benchWords::distinct(5, [&] { return benchWords::latin(random, 3, 7); });
        const QString fileWord = words[benchWords::between(random, 0, 4)];
        const QString noteWord = words[benchWords::between(random, 0, 4)];
        for (int i = 0; i < 10000; ++i) {
            ClipboardItem item;
            item.id = QUuid::createUuid();
            item.fingerprint = QString::number(i);
            item.lastUsed = w->sim->host().clock().wallNow();
            switch (i % 10) {
            case 7:
                item.kind = ClipboardItem::Kind::image;
                item.imageWidth = 20 + std::int64_t(random() % 3000);
                item.imageHeight = 20 + std::int64_t(random() % 2000);
                break;
            case 8:
                item.kind = ClipboardItem::Kind::files;
                item.fileURLs = QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/%1%2.pdf").arg(fileWord).arg(i)),
                                            QUrl::fromLocalFile(QStringLiteral("/tmp/%1%2.png").arg(words[5]).arg(i))};
                break;
            default: {
                QString text;
                const int length = 1 + int(random() % 2000);
                while (text.size() < length) text += words[qsizetype(random() % unsigned(words.size()))] + u' ';
                item.text = text.left(length);
                if (i % 13 == 0) item.note = QStringLiteral("%1 %2").arg(noteWord).arg(i);
            }
            }
            w->results.push_back(std::move(item));
        }
        return w;
    }();
    return *made;
}

std::unique_ptr<ClipboardHistoryList> shownList()
{
    ListWorld& w = world();
    w.model->setResults(w.results);
    auto list = std::make_unique<ClipboardHistoryList>(*w.model);
    list->resize(400, 460);
    list->show();
    return list;
}

// (a) The list on screen and empty, then the update that brings the 10,000 results: descriptors,
// estimates, offsets and the first band of live cells. Emptying the list between runs lets its
// caches go, so every run starts from nothing.
void FirstUpdate(benchmark::State& state)
{
    ListWorld& w = world();
    w.model->setResults({});
    auto list = std::make_unique<ClipboardHistoryList>(*w.model);
    list->resize(400, 460);
    list->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        w.model->setResults(w.results);
        list->updateFromModel();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list->coordinator().activeCells().size());
        state.PauseTiming();
        w.model->setResults({});
        list->updateFromModel();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstUpdate)->Unit(benchmark::kMillisecond)->Iterations(10);

// Not a target: making the list widget over the 10,000 results and showing it.
void CreateAndShow(benchmark::State& state)
{
    ListWorld& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.model->setResults({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
        auto list = shownList();
        benchmark::DoNotOptimize(list->coordinator().activeCells().size());
        state.PauseTiming();
        list.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(CreateAndShow)->Unit(benchmark::kMillisecond)->Iterations(5);

void UnchangedUpdate(benchmark::State& state)
{
    auto list = shownList();
    for (auto _ : state) list->updateFromModel();
}
BENCHMARK(UnchangedUpdate)->Unit(benchmark::kMillisecond);

void ScrollStep(benchmark::State& state)
{
    auto list = shownList();
    ClipboardHistoryScrollView& scroll = *list->scrollView();
    double y = 0;
    std::vector<double> steps;
    QElapsedTimer timer;
    for (auto _ : state) {
        const double bottom = list->coordinator().geometry().documentHeight - 460;
        y = y + 460 > bottom ? 0 : y + 460;
        timer.start();
        scroll.scrollClipTo(y);
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(steps.begin(), steps.end());
    // The figure to read: the median step, and the slowest tenth.
    state.counters["median_ms"] = steps[steps.size() / 2];
    state.counters["p90_ms"] = steps[steps.size() * 9 / 10];
    state.counters["measured"] = list->coordinator().measureCount();
}
BENCHMARK(ScrollStep)->Unit(benchmark::kMillisecond)->Iterations(1200)->Repetitions(3);

void HoverMove(benchmark::State& state)
{
    auto list = shownList();
    auto& coordinator = list->coordinator();
    const auto& geometry = coordinator.geometry();
    int row = 0;
    for (auto _ : state) {
        row = 1 - row;
        coordinator.handleHover(QPointF(50, geometry.yOrigins[std::size_t(row)] + 5));
    }
}
BENCHMARK(HoverMove)->Unit(benchmark::kMillisecond);

// The calling thread's processor time so far, in milliseconds.
double threadProcessorMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A history's store loaded as the program loads it (its search syllables built in the background
// before the first key), and the panel's list shown over the whole history.
struct OpenedHistory {
    explicit OpenedHistory(const QString& folder)
        : store(folder, ClipboardStore::ReadImageText(), nullptr, ClipboardStore::Loading::inBackground),
          loaded(awaitLoading(store)), model(store, world().sim->host().sharedPasteboard()), list(model)
    {
        model.setQuery(QString());
        list.resize(400, 460);
        list.show();
        list.updateFromModel();
        QCoreApplication::processEvents();
    }
    static bool awaitLoading(ClipboardStore& store)
    {
        while (store.isLoading() || store.isIndexing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return true;
    }
    ClipboardStore store;
    bool loaded;
    ClipboardPanelModel model;
    ClipboardHistoryList list;
};

// Every key of words typed into the search of the generated history of 10,000 texts (the words
// taken from its texts with a seed chosen now and printed; TOVRANE_CLIPBOARD_BENCH_SEED=n replays
// it), as the history window meets it once the history is loaded: the query set on the panel's
// model (the search and the new results), then the list's update and the events it posts; each
// word typed key by key and taken back to the empty field. The slowest key and the median, in
// elapsed time and in the main thread's processor time (which leaves out the waits for a core that
// other programs on a loaded machine cause).
void EveryKeyThroughTheList(benchmark::State& state)
{
    world();  // the application, the offscreen platform and the bundle's symbols
    static QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/History");
    ClipboardHistoryFixture::write(folder, 10'000);
    OpenedHistory opened(folder);
    ClipboardPanelModel& model = opened.model;
    ClipboardHistoryList& list = opened.list;
    std::mt19937 random(benchWords::seed("TOVRANE_CLIPBOARD_BENCH_SEED", "clipboard key"));
    const QStringList texts = ClipboardHistoryFixture::texts(10'000);
    std::vector<double> keys, keysProcessor;
    // Each key's processor time in its three parts: the search and the new results, the list's
    // update, then the events it posts (layout and painting).
    struct KeyParts {
        double search = 0, list = 0, events = 0;
        double total() const { return search + list + events; }
    };
    std::vector<KeyParts> parts;
    double slowest = 0;
    QString slowestKey;
    // TOVRANE_CLIPBOARD_BENCH_ROUNDS=n types n times as many words (enough for a profiler to see the keys).
    const int rounds = std::max(1, qEnvironmentVariableIntValue("TOVRANE_CLIPBOARD_BENCH_ROUNDS"));
    for (auto _ : state) {
        for (int i = 0; i < 12 * rounds; ++i) {
            const QString text = texts[qsizetype(random() % unsigned(texts.size()))]
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                     .mid(0, 2)
                                     .join(QLatin1Char(' '));
            for (qsizetype n = 0; n <= text.size(); ++n) {
                QElapsedTimer timer;
                const double processorBefore = threadProcessorMs();
                timer.start();
                model.setQuery(text.left(n));
                const double searched = double(timer.nsecsElapsed()) / 1e6;
                const double processorSearched = threadProcessorMs();
                list.updateFromModel();
                const double updated = double(timer.nsecsElapsed()) / 1e6;
                const double processorUpdated = threadProcessorMs();
                QCoreApplication::processEvents();
                keys.push_back(double(timer.nsecsElapsed()) / 1e6);
                const double processorAfter = threadProcessorMs();
                keysProcessor.push_back(processorAfter - processorBefore);
                parts.push_back({processorSearched - processorBefore, processorUpdated - processorSearched,
                                 processorAfter - processorUpdated});
                // TOVRANE_CLIPBOARD_SLOW_MS=n prints every key slower than n ms.
                if (const int slow = qEnvironmentVariableIntValue("TOVRANE_CLIPBOARD_SLOW_MS"); slow > 0 && keys.back() > slow)
                    std::fprintf(
                        stderr, "slow key \"%s\": %.1f ms (search and results %.1f, list %.1f), %zu results, processor %.1f ms\n",
                        qPrintable(text.left(n)), keys.back(), searched, updated - searched, model.results().size(),
                        keysProcessor.back());
                if (n > 0 && keys.back() > slowest) {
                    slowest = keys.back();
                    slowestKey = text.left(n);
                }
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    state.counters["keys"] = double(keys.size());
    state.counters["median_ms"] = keys[keys.size() / 2];
    state.counters["p99_ms"] = keys[std::min(keys.size() - 1, keys.size() * 99 / 100)];
    state.counters["max_ms"] = keys.back();
    std::sort(keysProcessor.begin(), keysProcessor.end());
    state.counters["p99_cpu_ms"] = keysProcessor[std::min(keysProcessor.size() - 1, keysProcessor.size() * 99 / 100)];
    state.counters["max_cpu_ms"] = keysProcessor.back();
    state.counters["p90_cpu_ms"] = keysProcessor[keysProcessor.size() * 9 / 10];
    // The slowest tenth of the keys by processor time, part by part (the keys a loaded machine
    // stretches past a frame).
    std::sort(parts.begin(), parts.end(), [](const KeyParts& a, const KeyParts& b) { return a.total() < b.total(); });
    KeyParts slowTenth;
    const std::size_t from = parts.size() * 9 / 10;
    for (std::size_t i = from; i < parts.size(); ++i) {
        slowTenth.search += parts[i].search;
        slowTenth.list += parts[i].list;
        slowTenth.events += parts[i].events;
    }
    const double slowCount = double(parts.size() - from);
    std::fprintf(stderr,
                 "slowest tenth of the keys (%zu), mean processor ms: %.2f = search %.2f + list update %.2f + events and "
                 "painting %.2f\n",
                 parts.size() - from, slowTenth.total() / slowCount, slowTenth.search / slowCount, slowTenth.list / slowCount,
                 slowTenth.events / slowCount);
    std::fprintf(stderr, "slowest key: \"%s\" %.1f ms\n", qPrintable(slowestKey), slowest);
}
BENCHMARK(EveryKeyThroughTheList)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first search after the history is opened, as the program's panel meets it: a history of
// 10,000 generated texts loaded (its syllables built in the background), the list shown over the
// whole history, then the run's typed word (a Latin word of the history, found in most texts)
// typed key by key, each key's search, list update and events timed. A new store, model and list
// every run, so that nothing a search or a list keeps from an earlier one helps.
void FirstWordThroughTheList(benchmark::State& state)
{
    world();
    static QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/History");
    ClipboardHistoryFixture::write(folder, 10'000);
    const QString word = ClipboardHistoryFixture::typedWord();
    std::vector<double> keys, searches, updates, events;
    for (auto _ : state) {
        state.PauseTiming();
        OpenedHistory opened(folder);
        ClipboardPanelModel& model = opened.model;
        ClipboardHistoryList& list = opened.list;
        state.ResumeTiming();
        for (qsizetype n = 1; n <= word.size(); ++n) {
            QElapsedTimer timer;
            timer.start();
            model.setQuery(word.left(n));
            const double searched = double(timer.nsecsElapsed()) / 1e6;
            list.updateFromModel();
            const double updated = double(timer.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents();
            keys.push_back(double(timer.nsecsElapsed()) / 1e6);
            searches.push_back(searched);
            updates.push_back(updated - searched);
            events.push_back(keys.back() - updated);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Each key's median over the runs.
    const auto keyMedian = [&](const std::vector<double>& v, std::size_t key) {
        std::vector<double> of;
        for (std::size_t i = key; i < v.size(); i += std::size_t(word.size())) of.push_back(v[i]);
        return median(of);
    };
    std::fprintf(stderr, "first word \"%s\", each key's median (ms): search, list update, events\n", qPrintable(word));
    for (std::size_t i = 0; i < std::size_t(word.size()); ++i)
        std::fprintf(stderr, "  %-10s %7.2f %7.2f %7.2f\n", qPrintable(word.left(qsizetype(i) + 1)), keyMedian(searches, i),
                     keyMedian(updates, i), keyMedian(events, i));
    state.counters["median_ms"] = median(keys);
    state.counters["max_ms"] = *std::max_element(keys.begin(), keys.end());
    state.counters["median_search_ms"] = median(searches);
    state.counters["median_update_ms"] = median(updates);
    state.counters["median_events_ms"] = median(events);
}
BENCHMARK(FirstWordThroughTheList)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
