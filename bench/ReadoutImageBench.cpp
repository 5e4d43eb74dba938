// The status item's read-out: what a sample costs when nothing visible changed (the visual key
// alone) against drawing the image, for each style with all four metrics and a full history.

#include "Performance/PerformanceMenuBarImage.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

PerformanceHistory fullHistory()
{
    PerformanceHistory history;
    for (int i = 0; i < 10; ++i) {
        PerformanceSnapshot s;
        s.sampledAt = WallTime(std::chrono::seconds(1'800'000'000 + 5 * i));
        s.cpu = 20 + 5 * i;
        s.gpu = 10 + i;
        s.memory = MemoryUsage{8e9 + 1e8 * i, 16e9};
        s.temperature = 50 + i;
        history.append(s);
    }
    return history;
}

PerformanceConfig allMetrics(PerformanceMenuBarStyle style)
{
    PerformanceConfig config;
    config.cpu = config.gpu = config.memory = config.temperature = true;
    config.combineProcessors = false;
    config.menuBarStyle = style;
    return config;
}

PerformanceMenuBarStyle styleOf(const benchmark::State& state)
{
    return PerformanceMenuBarStyle::allCases[std::size_t(state.range(0))];
}

void BM_ReadoutVisualKey(benchmark::State& state)
{
    const PerformanceHistory history = fullHistory();
    const PerformanceConfig config = allMetrics(styleOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(PerformanceMenuBarImage::visualKey(history.samples.back(), history, config, false, 2));
}

void BM_ReadoutMakeImage(benchmark::State& state)
{
    const PerformanceHistory history = fullHistory();
    const PerformanceConfig config = allMetrics(styleOf(state));
    for (auto _ : state) benchmark::DoNotOptimize(PerformanceMenuBarImage::make(history.samples.back(), history, config, false));
}

// 0 text, 1 icons, 2 trend.
BENCHMARK(BM_ReadoutVisualKey)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadoutMakeImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SimHost::Scope host;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
