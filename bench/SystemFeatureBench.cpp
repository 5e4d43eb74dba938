// Ranking the system features as the user types: every keystroke of a question runs one search
// over the catalogue, in the general scope and in the system scope (browse). Goal: under 50 µs a
// keystroke; the catalogue, built once, under 5 ms.

#include "BenchWords.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "Shared/PinyinIndex.h"
#include "Shared/Text.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

bool hasHan(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= QChar(0x4E00) && c <= QChar(0x9FA5); });
}

template <typename Keep>
QString pick(std::mt19937& random, const QStringList& from, Keep keep)
{
    QStringList kept;
    for (const QString& entry : from)
        if (keep(entry)) kept.append(entry);
    return kept.isEmpty() ? QString() : kept[benchWords::between(random, 0, int(kept.size()) - 1)];
}

// The texts typed, drawn from a fresh build of the catalogue with a seed of this run (the
// catalogue of the process is left to its first use): a question in Chinese (a feature's subject
// then one of its needs), English words (keywords of a feature), and the full pinyin of a title.
const QStringList& typedTexts()
{
    static const QStringList texts = [] {
        std::mt19937 random(benchWords::seed("TOVRANE_SYSTEM_FEATURE_SEED", "system feature queries"));
        const std::vector<SystemFeature> catalog = SystemFeature::makeCatalog();
        const auto feature = [&] { return catalog[std::size_t(benchWords::between(random, 0, int(catalog.size()) - 1))]; };
        QString chinese, english, pinyin;
        while (chinese.isEmpty()) {
            const SystemFeature f = feature();
            const QString subject = pick(random, f.subjects(), hasHan), need = pick(random, f.needs(), hasHan);
            if (!subject.isEmpty() && !need.isEmpty()) chinese = subject + need;
        }
        while (english.isEmpty()) {
            // Its English keywords, folded (the last two aliases are the title's pinyin).
            const QStringList aliases = feature().aliases();
            QStringList words;
            for (const QString& a : aliases.mid(0, aliases.size() - 2))
                if (!hasHan(a) && a.size() >= 3) words.append(a);
            std::shuffle(words.begin(), words.end(), random);
            if (words.size() >= 2) english = words.mid(0, 3).join(u' ');
        }
        while (pinyin.size() < 6) {
            const SystemFeature f = feature();
            if (hasHan(f.title())) pinyin = f.aliases().last();
        }
        std::fprintf(stderr, "typed: \"%s\", \"%s\", \"%s\"\n", qPrintable(chinese), qPrintable(english), qPrintable(pinyin));
        return QStringList{chinese, english, pinyin};
    }();
    return texts;
}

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
    std::mt19937 random(benchWords::seed("TOVRANE_PINYIN_FIRST_SEED", "first pinyin title"));
    const QString title = benchWords::han(random, 2, 4);
    for (auto _ : state) benchmark::DoNotOptimize(PinyinIndex(title).encodedSyllables().size());
}
BENCHMARK(BM_PinyinFirstUse)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first use of the catalogue: the 41 features built and the phrase tables prepared by a first
// search. Runs once.
static void BM_SystemFeatureFirstUse(benchmark::State& state)
{
    const QString question = typedTexts().front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SystemFeature::catalog().data());
        benchmark::DoNotOptimize(SystemFeature::search(question, false).size());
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
    const QString text = typedTexts().at(state.range(0));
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
