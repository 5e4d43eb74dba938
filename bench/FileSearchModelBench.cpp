// The search panel's model on the main thread, over indexes that answer at once with prepared
// pages: one keystroke in scope all (60 names, 30 content hits and the matched system features
// merged into the rows), the merge of the paged panel with folder labels over 121 results of which
// 40 share their names across deep folders, and the 20 keystrokes of a typed sentence.
// Goals: a keystroke at most 1 ms; folder labels over 121 results at most 200 µs.

#include "BenchWords.h"
#include "FileSearchBenchSupport.h"

#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/Sim/SimHost.h"
#include "support/FakeContentIndex.h"
#include "support/FakeFileIndex.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <random>
#include <optional>
#include <vector>

namespace searchModelBench {

void ensureApplication() { fileSearchBench::application(); }

// The words of the results and of the queries, from a seed of this run: the keystroke's query is
// the title of a system feature drawn from the catalogue (so that features are merged), the panel's
// a word of the generated names.
struct ModelWords {
    QString feature;  // a feature's title
    QString word;  // in the names of the results and the content hits
    QStringList latin, chinese;  // the other words
};

const ModelWords& words()
{
    static const ModelWords made = [] {
        std::mt19937 random(benchWords::seed("TOVRANE_SEARCH_MODEL_SEED", "search model"));
        ModelWords w;
        const std::vector<SystemFeature>& catalog = SystemFeature::catalog();
        w.feature = catalog[std::size_t(benchWords::between(random, 0, int(catalog.size()) - 1))].title();
        w.word = benchWords::latin(random, 5, 8);
        w.latin = benchWords::distinct(5, [&] { return benchWords::latin(random, 3, 9); });
        w.chinese = benchWords::distinct(2, [&] { return benchWords::han(random, 2, 2); });
        std::fprintf(stderr, "queries: feature \"%s\", word \"%s\"\n", qPrintable(w.feature), qPrintable(w.word));
        return w;
    }();
    return made;
}

FileSearchResult result(const QString& path, std::optional<QString> snippet = std::nullopt)
{
    FileSearchResult r;
    r.path = path;
    r.name = path.mid(path.lastIndexOf(u'/') + 1);
    r.score = 1;
    r.snippet = std::move(snippet);
    return r;
}

// `count` results: the first `shared` in groups of four equal names across deep folders, the rest
// with names of their own.
std::vector<FileSearchResult> results(int count, int shared, const QString& tag)
{
    std::vector<FileSearchResult> out;
    for (int i = 0; i < count; ++i) {
        if (i < shared)
            out.push_back(result(QStringLiteral("/Users/a/%1/%2%3/%4/%5/part%6/%7/%8-%9.md")
                                     .arg(words().latin[0], words().latin[1])
                                     .arg(i % 4)
                                     .arg(words().latin[2], words().latin[3])
                                     .arg(i % 2)
                                     .arg(2020 + i % 4)
                                     .arg(words().word)
                                     .arg(i / 4)));
        else
            out.push_back(result(QStringLiteral("/Users/a/%1/%2/%3-%4.txt").arg(words().latin[4], tag, words().word).arg(i)));
    }
    return out;
}

std::vector<ContentIndexing::Hit> hits(int count)
{
    std::vector<ContentIndexing::Hit> out;
    for (int i = 0; i < count; ++i)
        out.push_back({QStringLiteral("/Users/a/%1/%2-%3.md").arg(words().latin[1], words().chinese[0]).arg(i),
                       QStringLiteral("…%1 %2 %3").arg(words().feature, words().word).arg(i), std::nullopt});
    return out;
}

// A model in scope all with content search on, shown, over indexes that answer inside the call.
struct Bench {
    SimHost::Scope host;
    FakeFileIndex index;
    FakeContentIndex content;
    std::unique_ptr<FileSearchModel> model;

    Bench(int names, int shared, int contentHits)
    {
        ensureApplication();
        const FileNameSearch::Page page{results(names, shared, QStringLiteral("names")), std::nullopt};
        index.answersAtOnce = [page](const FakeFileIndex::Search&) { return std::optional(page); };
        const std::vector<ContentIndexing::Hit> prepared = hits(contentHits);
        content.answersAtOnce = [prepared](const FakeContentIndex::Search&) { return std::optional(prepared); };
        model = std::make_unique<FileSearchModel>(index, content, nullptr);
        model->setIsShown(true);
        model->setSearchesContent(true);
        model->setScope(FileSearchScope::all);
        index.searches.reserve(1 << 16);
        content.searches.reserve(1 << 16);
    }
    // The searches are recorded by the fakes; drop them between rounds.
    void forget()
    {
        index.searches.clear();
        content.searches.clear();
    }
};

}  // namespace searchModelBench

using namespace searchModelBench;

// One keystroke: the query assigned, the name page merged with the feature matches and the rows
// published (the content search waits for its delay).
static void BM_SearchModelKeystroke(benchmark::State& state)
{
    Bench bench(60, 0, 30);
    const QString texts[] = {words().feature, words().feature + QLatin1Char(' ')};
    int i = 0;
    for (auto _ : state) {
        bench.model->setQuery(texts[i++ & 1]);
        benchmark::DoNotOptimize(bench.model->rows().size());
        if ((i & 1023) == 0) bench.forget();
    }
    state.counters["rows"] = double(bench.model->rows().size());
    state.counters["features"] = double(bench.model->featureResults().size());
}
BENCHMARK(BM_SearchModelKeystroke)->Unit(benchmark::kMicrosecond);

// The same keystroke with its content search run and merged as well (30 hits).
static void BM_SearchModelKeystrokeWithContents(benchmark::State& state)
{
    Bench bench(60, 0, 30);
    const QString texts[] = {words().feature, words().feature + QLatin1Char(' ')};
    int i = 0;
    for (auto _ : state) {
        bench.model->setQuery(texts[i++ & 1]);
        bench.host->clock().advance(FileSearchModel::contentSearchDelay);
        benchmark::DoNotOptimize(bench.model->rows().size());
        if ((i & 1023) == 0) bench.forget();
    }
    state.counters["rows"] = double(bench.model->rows().size());
    state.counters["features"] = double(bench.model->featureResults().size());
}
BENCHMARK(BM_SearchModelKeystrokeWithContents)->Unit(benchmark::kMicrosecond);

// Folder labels over the 121 rows of a page, 40 of them sharing names across deep folders.
static void BM_SearchModelFolderLabels121(benchmark::State& state)
{
    std::vector<LauncherRow> rows;
    for (const FileSearchResult& r : results(121, 40, QStringLiteral("labels"))) rows.push_back(LauncherRow::file(r));
    std::size_t labelled = 0;
    for (auto _ : state) {
        const QHash<QString, QString> labels = FileSearchModel::folderLabels(rows);
        labelled = std::size_t(labels.size());
        benchmark::DoNotOptimize(labelled);
    }
    state.counters["labelled"] = double(labelled);
}
BENCHMARK(BM_SearchModelFolderLabels121)->Unit(benchmark::kMicrosecond);

// The paged panel sorted by name: a keystroke and a load of the second page, each merging its name
// page (61, then 121 names, 40 of them sharing names) with the 30 hits, sorting them together and
// labelling the rows shown; then the content answer merged once more. Three merges in all.
static void BM_SearchModelPanelMerge121(benchmark::State& state)
{
    Bench bench(121, 40, 30);
    bench.model->toggleExpanded();
    FileSearchOptions options;
    options.order = FileSearchOrder::nameAscending;
    bench.model->setPanelOptions(options);
    const QString texts[] = {words().word, words().word + QLatin1Char('s')};
    int i = 0;
    for (auto _ : state) {
        bench.model->setQuery(texts[i++ & 1]);
        bench.model->loadMore();
        bench.host->clock().advance(FileSearchModel::contentSearchDelay);
        benchmark::DoNotOptimize(bench.model->rows().size());
        if ((i & 1023) == 0) bench.forget();
    }
    state.counters["rows"] = double(bench.model->rows().size());
    state.counters["labelled"] = double(bench.model->duplicateFolderLabels().size());
}
BENCHMARK(BM_SearchModelPanelMerge121)->Unit(benchmark::kMicrosecond);

// The 20 keystrokes of a typed sentence, each assigned at once, then the content delay (the time
// of all 20).
static void BM_SearchModelTypedSentence(benchmark::State& state)
{
    Bench bench(60, 0, 30);
    const QString sentence = words().feature + words().chinese[1] + QLatin1Char(' ') + words().latin[2] + QLatin1Char(' ')
                             + words().word;
    QStringList prefixes;
    for (qsizetype n = 1; n <= sentence.size() && prefixes.size() < 20; ++n) prefixes.append(sentence.left(n));
    for (auto _ : state) {
        for (const QString& text : prefixes) bench.model->setQuery(text);
        bench.host->clock().advance(FileSearchModel::contentSearchDelay);
        benchmark::DoNotOptimize(bench.model->rows().size());
        bench.forget();
    }
    state.counters["keystrokes"] = double(prefixes.size());
}
BENCHMARK(BM_SearchModelTypedSentence)->Unit(benchmark::kMicrosecond);
