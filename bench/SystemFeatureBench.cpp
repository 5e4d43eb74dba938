// Ranking the system features as the user types: every keystroke of a question runs one search
// over the catalogue, in the general scope and in the system scope (browse). Goal: under 50 µs a
// keystroke; the catalogue, built once, under 5 ms.

#include "FileSearch/Panel/SystemFeature.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const char* const typedTexts[] = {"请问电脑没声音怎么办", "how do i change wallpaper", "xitongshezhi"};

// The text as it stands after each keystroke.
QStringList keystrokes(const QString& text)
{
    QStringList prefixes;
    const QStringList characters = Text::graphemes(text);
    QString typed;
    for (const QString& c : characters) prefixes << (typed += c);
    return prefixes;
}

}  // namespace

// The pinyin readings loaded by the first title read in the process (the file-name index shares
// them). Runs once, before the catalogue's first use.
static void BM_PinyinFirstUse(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(PinyinIndex(QStringLiteral("蓝牙")).encodedSyllables().size());
}
BENCHMARK(BM_PinyinFirstUse)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first use of the catalogue: the 41 features built and the phrase tables prepared by a first
// search. Runs once.
static void BM_SystemFeatureFirstUse(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(SystemFeature::catalog().data());
        benchmark::DoNotOptimize(SystemFeature::search(QStringLiteral("怎么打开蓝牙"), false).size());
    }
}
BENCHMARK(BM_SystemFeatureFirstUse)->Iterations(1)->Unit(benchmark::kMillisecond);

// Building the 41 features again and again (the readings already loaded).
static void BM_SystemFeatureCatalogBuild(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(SystemFeature::makeCatalog().size());
}
BENCHMARK(BM_SystemFeatureCatalogBuild)->Unit(benchmark::kMillisecond);

// Every keystroke of one text (argument: which text, and 1 for the system scope). Reports the mean
// and the slowest keystroke (the best of all runs of that keystroke).
static void BM_SystemFeatureKeystrokes(benchmark::State& state)
{
    const QString text = QString::fromUtf8(typedTexts[state.range(0)]);
    const bool browse = state.range(1) != 0;
    const QStringList prefixes = keystrokes(text);
    std::vector<double> best(size_t(prefixes.size()), 1e9);
    double total = 0;
    long long searches = 0;
    SystemFeature::search(text, browse);  // tables and catalogue ready
    for (auto _ : state) {
        for (qsizetype i = 0; i < prefixes.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(SystemFeature::search(prefixes[i], browse).size());
            const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
            best[size_t(i)] = std::min(best[size_t(i)], spent.count());
            total += spent.count();
            ++searches;
        }
    }
    state.SetLabel(text.toStdString() + (browse ? " (system scope)" : " (general)"));
    state.counters["keystrokes"] = double(prefixes.size());
    state.counters["mean_keystroke_us"] = searches ? total / double(searches) : 0.0;
    state.counters["slowest_keystroke_us"] = *std::max_element(best.begin(), best.end());
}
BENCHMARK(BM_SystemFeatureKeystrokes)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
