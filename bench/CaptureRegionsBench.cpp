// Controls under the pointer: the visual region detection on a generated 2560 × 1600-point window
// photographed at scale 2 (analysed at 1280 × 800), its analysis alone, and the hit chain over 60
// windows with 200 known controls for one pointer position.
#include "Capture/CaptureHitChain.h"
#include "Capture/CaptureVisualRegions.h"
#include "support/SyntheticInterface.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const CaptureImage& regionsPhoto()
{
    static const CaptureImage photo{syntheticInterface(2560, 1600, 2), Size{2560, 1600}};
    return photo;
}

void BM_RegionsDetectWindow(benchmark::State& state)
{
    const CaptureImage& photo = regionsPhoto();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto rects = CaptureVisualRegions::detect(photo, Rect(0, 0, 2560, 1600));
        found = rects.size();
        benchmark::DoNotOptimize(rects.data());
    }
    state.counters["rects"] = double(found);
}
BENCHMARK(BM_RegionsDetectWindow)->Unit(benchmark::kMillisecond);

// The pixel pipeline alone, on the 1280 × 800 analysis bitmap.
void BM_RegionsPixelBoxes(benchmark::State& state)
{
    namespace D = CaptureVisualRegions::detail;
    const CaptureImage& photo = regionsPhoto();
    const auto plan = D::plan(photo, Rect(0, 0, 2560, 1600));
    const auto bitmap = D::analysisBitmap(photo, *plan);
    for (auto _ : state) {
        const auto boxes = D::detectPixelBoxes(bitmap.data(), plan->width, plan->height, plan->pxPerPt);
        benchmark::DoNotOptimize(boxes.data());
    }
}
BENCHMARK(BM_RegionsPixelBoxes)->Unit(benchmark::kMillisecond);

void BM_HitChain60Windows200Controls(benchmark::State& state)
{
    const Rect screen(0, 0, 2560, 1600);
    std::vector<Rect> windows;
    for (int i = 0; i < 60; ++i) windows.push_back(Rect(900 - i * 10, 500 - i * 5, 1200 + i * 8, 800 + i * 6));
    // A window's known controls: a grid of 190 small ones and 10 nested panes under the pointer.
    std::vector<Rect> controls;
    for (int i = 0; i < 190; ++i) controls.push_back(Rect(920 + (i % 19) * 60, 520 + (i / 19) * 70, 50, 30));
    for (int i = 0; i < 10; ++i) controls.push_back(Rect(1300 - i * 30, 800 - i * 20, 200 + i * 60, 120 + i * 40));
    const auto controlsFor = [&controls](int index) { return index == 0 ? controls : std::vector<Rect>{}; };
    for (auto _ : state) {
        const auto result = CaptureHitChain::hitChain(windows, controlsFor, Point{1400, 860}, screen, false);
        benchmark::DoNotOptimize(result.chain.data());
    }
}
BENCHMARK(BM_HitChain60Windows200Controls)->Unit(benchmark::kMicrosecond);

}  // namespace
