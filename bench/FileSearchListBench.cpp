// The search panel's result list on the offscreen platform: an expanded list of 1,200 rows (20
// pages of names, folders and content hits with snippets), (a) its first show, (b) an update with
// unchanged rows, (c) Page Down through the whole list with scrolling to the selection, per step
// (median), (d) a hover move to the next row, and (e) the compact card's update per keystroke with
// 60 rows. Goals: (a) ≤ 60 ms, (b) ≤ 2 ms, (c) median ≤ 4 ms, (d) ≤ 1 ms, (e) ≤ 8 ms.

#include "BenchWords.h"
#include "FileSearchBenchSupport.h"

#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchResultArea.h"
#include "FileSearch/Panel/FileSearchResultList.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/UserDefaults.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace searchListBench {

// The words of the rows, from a seed of this run: the query (Chinese, found in every name and
// snippet), and the other words of the paths and snippets.
struct ListWords {
    QString query;
    QStringList chinese, latin;
};

const ListWords& words()
{
    static const ListWords made = [] {
        std::mt19937 random(benchWords::seed("TOVRANE_SEARCH_LIST_SEED", "search list rows"));
        ListWords w;
        w.query = benchWords::han(random, 4, 4);
        w.chinese = benchWords::distinct(4, [&] { return benchWords::han(random, 2, 3); });
        w.latin = benchWords::distinct(3, [&] { return benchWords::latin(random, 4, 8); });
        return w;
    }();
    return made;
}

FileSearchResult listResult(int i)
{
    const ListWords& w = words();
    FileSearchResult r;
    const bool folder = i % 9 == 4;
    r.path = QStringLiteral("/Users/a/%1/%2 %3/%4/%5")
                 .arg(benchWords::capitalised(w.latin[0]), w.chinese[0])
                 .arg(i % 37)
                 .arg(w.query)
                 .arg(folder ? QStringLiteral("%1 %2").arg(w.chinese[1]).arg(i)
                             : QStringLiteral("%1-%2 %3.pdf").arg(w.latin[1]).arg(i).arg(w.query));
    r.name = r.path.mid(r.path.lastIndexOf(u'/') + 1);
    r.isDirectory = folder;
    r.score = 1;
    r.metadata = FileSearchMetadata{1'700'000'000.0 + i * 3600, folder ? std::nullopt : std::optional<std::int64_t>(1000 * i)};
    return r;
}

std::vector<FileSearchResult> listResults(int count, int from = 0)
{
    std::vector<FileSearchResult> out;
    for (int i = from; i < from + count; ++i) out.push_back(listResult(i));
    return out;
}

std::vector<ContentIndexing::Hit> listHits(int count)
{
    std::vector<ContentIndexing::Hit> out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            {QStringLiteral("/Users/a/%1/%2 %3.txt").arg(benchWords::capitalised(words().latin[2]), words().chinese[2]).arg(i),
             QStringLiteral("……%1%2，%3 %4 %5……")
                 .arg(words().chinese[3], words().query, words().latin[1], words().chinese[1])
                 .arg(i),
             std::nullopt});
    return out;
}

// A search view in a window over the model, with the fake indexes answering at once.
struct ListFixture {
    ListFixture()
    {
        fileSearchBench::application();
        // The symbols of the bundle the build assembles beside the benchmarks.
        Symbol::setFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../Tovrane.app/Contents/Resources/symbols"));
        model->setIsShown(true);
        model->setSearchesContent(true);
    }
    void makeView(int width, int height)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new FileSearchView(*model, index, content, window.get());
        layout->addWidget(view);
        window->resize(width, height);
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            view->refresh();
            if (window->layout()) window->layout()->activate();
        }
    }
    // The expanded panel with `pages` pages of names and a page of content hits.
    void fillExpanded(int pages)
    {
        if (!model->isExpanded()) model->toggleExpanded();
        model->setQuery(words().query);
        index.searches.back().answer(FileNameSearch::Page{listResults(60), std::nullopt});
        sim->clock().advance(0.08);
        if (!content.searches.empty()) content.searches.back().answer(listHits(60));
        for (int page = 1; page < pages; ++page) {
            model->loadMore();
            index.searches.back().answer(FileNameSearch::Page{listResults(60 * (page + 1)), std::nullopt});
        }
    }
    FileSearchResultList& list() const { return *view->resultArea()->list(); }

    SimHost::Scope sim;
    MemoryUserDefaults defaults;
    FakeFileIndex index;
    FakeContentIndex content;
    std::unique_ptr<FileSearchModel> model = std::make_unique<FileSearchModel>(index, content, &defaults);
    std::unique_ptr<QWidget> window;
    FileSearchView* view = nullptr;
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// (a) The first show of the expanded list of 1,200 rows.
void BM_SearchListFirstShow(benchmark::State& state)
{
    ListFixture fixture;
    fixture.fillExpanded(20);
    for (auto _ : state) {
        fixture.makeView(1000, 800);
        fixture.window->show();
        fixture.settle();
        benchmark::DoNotOptimize(fixture.list().liveWidgetCount());
        state.PauseTiming();
        fixture.window.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(fixture.model->rows().size());
}
BENCHMARK(BM_SearchListFirstShow)->Unit(benchmark::kMillisecond)->Iterations(10);

// (b) An update of the shown list whose rows did not change.
void BM_SearchListUnchangedUpdate(benchmark::State& state)
{
    ListFixture fixture;
    fixture.fillExpanded(20);
    fixture.makeView(1000, 800);
    fixture.window->show();
    fixture.settle();
    for (auto _ : state) {
        fixture.view->refresh();
        benchmark::DoNotOptimize(fixture.list().liveWidgetCount());
    }
    state.counters["live widgets"] = fixture.list().liveWidgetCount();
}
BENCHMARK(BM_SearchListUnchangedUpdate)->Unit(benchmark::kMicrosecond);

// (c) Page Down from the top to the end, each step moving the selection and scrolling to it; the
// median step in milliseconds.
void BM_SearchListPageDown(benchmark::State& state)
{
    ListFixture fixture;
    fixture.fillExpanded(20);
    fixture.makeView(1000, 800);
    fixture.window->show();
    fixture.settle();
    std::vector<double> steps;
    for (auto _ : state) {
        fixture.model->selection.set(0);
        fixture.settle();
        const int count = int(fixture.model->rows().size());
        while (fixture.model->selection.value() < count - 1) {
            const auto start = std::chrono::steady_clock::now();
            fixture.view->operations.move(fixture.model->visiblePageRows);
            QCoreApplication::processEvents();
            // And the frame that shows it: the refresh above asks for it, and a single pass of
            // the event loop would otherwise paint it only with the next step.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            steps.push_back(msSince(start));
        }
    }
    std::sort(steps.begin(), steps.end());
    state.counters["median step ms"] = steps.empty() ? 0 : steps[steps.size() / 2];
    state.counters["steps"] = double(steps.size()) / double(state.iterations());
    state.counters["widgets made"] = fixture.list().madeWidgetCount();
}
BENCHMARK(BM_SearchListPageDown)->Unit(benchmark::kMillisecond)->Iterations(5);

// (d) The pointer moves from one row to the next.
void BM_SearchListHoverMove(benchmark::State& state)
{
    ListFixture fixture;
    fixture.fillExpanded(20);
    fixture.makeView(1000, 800);
    fixture.window->show();
    fixture.settle();
    int row = 1;
    for (auto _ : state) {
        FileResultRow* from = fixture.list().fileRowWidget(row);
        FileResultRow* to = fixture.list().fileRowWidget(row + 1);
        if (from) from->findChild<HoverReader*>()->state().setHovered(false);
        if (to) to->findChild<HoverReader*>()->state().setHovered(true);
        QCoreApplication::processEvents();
        row = row >= 10 ? 1 : row + 1;
    }
}
BENCHMARK(BM_SearchListHoverMove)->Unit(benchmark::kMicrosecond);

// (e) A keystroke in the compact panel: the query changes, 60 names arrive, the card updates.
void BM_SearchListCompactKeystroke(benchmark::State& state)
{
    ListFixture fixture;
    fixture.model->compactPresentation = CompactSearchPresentation{{44, 8 + 6 + 8 * 46 + 37}, {44, 8 + 6 + 8 * 46 + 37}, 1};
    fixture.makeView(640, 560);
    fixture.window->show();
    fixture.settle();
    int n = 0;
    for (auto _ : state) {
        fixture.model->setQuery(words().query + QString::number(n % 10));
        fixture.index.searches.back().answer(FileNameSearch::Page{listResults(60, n % 7), std::nullopt});
        fixture.view->refresh();
        QCoreApplication::processEvents();
        ++n;
    }
    state.counters["rows"] = double(fixture.model->rows().size());
}
BENCHMARK(BM_SearchListCompactKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace searchListBench
