#include "BenchWords.h"
#include "FileSearch/Query/FileSearchOptions.h"
#include "FileSearch/Query/FileSearchOrder.h"
#include "FileSearch/Query/FileSearchResult.h"
#include "Shared/Localization.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<FileSearchResult> benchResults(int count)
{
    // The names' words, from a seed of this run: one Chinese, one Latin, and one for the folders.
    static const QStringList words = [] {
        std::mt19937 random(benchWords::seed("TOVRANE_SEARCH_SORT_SEED", "sorted names"));
        return QStringList{benchWords::han(random, 2, 2), benchWords::latin(random, 4, 4), benchWords::latin(random, 6, 6)};
    }();
    std::vector<FileSearchResult> results;
    results.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        FileSearchResult r;
        r.name = QStringLiteral("%1 %2 %3.txt").arg(words[0], words[1]).arg((i * 7919) % count);
        r.path = QStringLiteral("/home/user/%1 %2/").arg(words[2]).arg(i % 97) + r.name;
        r.score = double((i * 31) % 1000);
        r.metadata = FileSearchMetadata{double(1'700'000'000 + (i * 13) % 100'000), std::int64_t(i) * 4096};
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace

// The final sort of a page of results under one order (the argument: the order's case).
static void BM_SortResults(benchmark::State& state)
{
    Localization::settle({QStringLiteral("zh-Hans")}, QString());
    const FileSearchOrder order(FileSearchOrder::Case(state.range(0)));
    const std::vector<FileSearchResult> input = benchResults(int(state.range(1)));
    for (auto _ : state) {
        std::vector<FileSearchResult> results = input;
        std::sort(results.begin(), results.end(),
                  [&](const FileSearchResult& a, const FileSearchResult& b) { return order.precedes(a, b); });
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_SortResults)
    ->Args({FileSearchOrder::relevance, 10'000})
    ->Args({FileSearchOrder::nameAscending, 10'000})
    ->Args({FileSearchOrder::folder, 10'000})
    ->Args({FileSearchOrder::newest, 10'000});

// The kind test that the name search runs on every candidate.
static void BM_AcceptsKind(benchmark::State& state)
{
    FileSearchOptions options;
    options.kinds = {FileSearchKind::code, FileSearchKind::images};
    const QString path = QStringLiteral("/home/user/projects/tovrane/src/FileSearch/Query/FileSearchKind.cpp");
    for (auto _ : state) benchmark::DoNotOptimize(options.acceptsKind(path, false));
}
BENCHMARK(BM_AcceptsKind);
