#include "Shared/Text.h"

#include <benchmark/benchmark.h>

// Character counting over mixed text, the cost behind every grapheme cap and prefix.
static void BM_GraphemeCount(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < state.range(0); ++i) text += QStringLiteral("剪贴板 history e\u0301 \U0001F468\u200D\U0001F469 ");
    for (auto _ : state) benchmark::DoNotOptimize(Text::graphemeCount(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_GraphemeCount)->Arg(1)->Arg(64)->Arg(1024);

static void BM_CaseInsensitiveContains(benchmark::State& state)
{
    const QString hay = QStringLiteral("Quarterly Report 季度报告 FINAL version (2).docx");
    const QString needle = QStringLiteral("final VERSION");
    for (auto _ : state) benchmark::DoNotOptimize(Text::caseInsensitiveContains(hay, needle));
}
BENCHMARK(BM_CaseInsensitiveContains);
