#include "BenchWords.h"
#include "Shared/Text.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The words of the texts, from a seed of this run: a Chinese word and four Latin ones.
const QStringList& textWords()
{
    static const QStringList words = [] {
        std::mt19937 random(benchWords::seed("TOVRANE_TEXT_BENCH_SEED", "text words"));
        QStringList out{benchWords::han(random, 2, 4)};
        out += benchWords::distinct(4, [&] { return benchWords::latin(random, 4, 9); });
        return out;
    }();
    return words;
}

}  // namespace

// Character counting over mixed text, the cost behind every grapheme cap and prefix: a Chinese
// word, a Latin one, a letter with a combining accent and a family emoji joined by ZWJ.
static void BM_GraphemeCount(benchmark::State& state)
{
    const QString piece = textWords()[0] + u' ' + textWords()[1] + QStringLiteral(" e\u0301 \U0001F468\u200D\U0001F469 ");
    QString text;
    for (int i = 0; i < state.range(0); ++i) text += piece;
    for (auto _ : state) benchmark::DoNotOptimize(Text::graphemeCount(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_GraphemeCount)->Arg(1)->Arg(64)->Arg(1024);

// A file name of capitalised and upper-case words with a Chinese one, and two of its words as
// the needle in other cases.
static void BM_CaseInsensitiveContains(benchmark::State& state)
{
    const QStringList& w = textWords();
    const QString hay = QStringLiteral("%1 %2 %3 %4 %5 (2).docx")
                            .arg(benchWords::capitalised(w[1]), benchWords::capitalised(w[2]), w[0], w[3].toUpper(), w[4]);
    const QString needle = w[3] + u' ' + w[4].toUpper();
    for (auto _ : state) benchmark::DoNotOptimize(Text::caseInsensitiveContains(hay, needle));
}
BENCHMARK(BM_CaseInsensitiveContains);
