#include "Window/DragSnapIntent.h"
#include "Window/WindowLayout.h"

#include <benchmark/benchmark.h>

#include <vector>

// The per-event work of a window drag on the main thread: one intent update on three screens for a
// pointer sweeping back and forth across a shared edge, and one drag-candidate query.
namespace {

const std::vector<Rect> benchScreens = {{0, 0, 1512, 982}, {1512, 0, 1920, 1080}, {3432, 0, 2560, 1440}};

void BM_DragSnapIntentUpdate(benchmark::State& state)
{
    DragSnapIntent intent = DragSnapIntent::begin(benchScreens, {1000, 500}, 0);
    double x = 1490, t = 0, dx = 1;
    for (auto _ : state) {
        intent.update({x, 500}, t);
        benchmark::DoNotOptimize(intent.target);
        x += dx;
        if (x > 1530 || x < 1490) dx = -dx;
        t += 0.008;
    }
}
BENCHMARK(BM_DragSnapIntentUpdate);

void BM_DragCandidate(benchmark::State& state)
{
    double x = 1490;
    for (auto _ : state) {
        auto target = WindowLayout::dragCandidate({x, 500}, benchScreens, 8);
        benchmark::DoNotOptimize(target);
        x = x > 1530 ? 1490 : x + 1;
    }
}
BENCHMARK(BM_DragCandidate);

}  // namespace
