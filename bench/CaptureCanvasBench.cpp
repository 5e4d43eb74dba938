// The capture canvas on a 5K photo (5120 × 2880 pixels, 2560 × 1440 points) in its panel on the
// offscreen platform: each step changes the canvas as the pointer would, refreshes, and repaints
// synchronously what the step invalidated. One 60 Hz frame is 16.7 ms.
#include "Capture/CaptureCanvas.h"
#include "Capture/CapturePanel.h"
#include "Platform/Sim/SimHost.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <memory>

namespace {

struct CanvasBenchWorld {
    SimHost::Scope sim;
    CaptureCanvas* canvas = nullptr;
    std::unique_ptr<CapturePanel> panel;

    CanvasBenchWorld()
    {
        QImage photo(5120, 2880, QImage::Format_RGB32);
        QPainter p(&photo);
        QLinearGradient g(0, 0, 5120, 2880);
        g.setColorAt(0, QColor(40, 80, 140));
        g.setColorAt(1, QColor(150, 90, 140));
        p.fillRect(photo.rect(), g);
        for (int i = 0; i < 40; ++i)
            p.fillRect(QRect(100 + 120 * i, 200 + 60 * (i % 20), 400, 300), QColor::fromHsv(i * 9 % 360, 60, 240));
        p.end();
        canvas = new CaptureCanvas(CaptureImage{photo, {2560, 1440}}, CaptureMode::image, {}, {}, std::nullopt, false, 1.0);
        panel = std::make_unique<CapturePanel>(nullptr, canvas);
        panel->resize(2560, 1440);
        panel->show();
        canvas->refresh();
        settle();
    }
    // The median of the steps timed so far, in milliseconds.
    static double median(std::vector<double> steps)
    {
        if (steps.empty()) return 0;
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        return steps[steps.size() / 2];
    }
    // Paints what the last step invalidated, now.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
};

void BM_SelectionDragStep(benchmark::State& state)
{
    CanvasBenchWorld world;
    int i = 0;
    std::vector<double> steps;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const double d = i++ % 200;
        world.canvas->setSelection(Rect(400 + d, 300 + d, 900 + d, 600));
        world.canvas->refresh();
        world.settle();
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    state.counters["median_ms"] = CanvasBenchWorld::median(steps);
}
BENCHMARK(BM_SelectionDragStep)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_HoverStep(benchmark::State& state)
{
    CanvasBenchWorld world;
    const std::vector<Rect> a{Rect(300, 300, 600, 400), Rect(200, 200, 1400, 900), world.canvas->bounds()};
    const std::vector<Rect> b{Rect(1500, 600, 700, 500), Rect(1400, 300, 1000, 1000), world.canvas->bounds()};
    int i = 0;
    std::vector<double> steps;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const bool first = i++ % 2 == 0;
        world.canvas->pointer = first ? Point{500, 500} : Point{1700, 800};
        world.canvas->hoverChain = first ? a : b;
        world.canvas->hoverChanges++;
        world.canvas->refresh();
        world.settle();
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    state.counters["median_ms"] = CanvasBenchWorld::median(steps);
}
BENCHMARK(BM_HoverStep)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LoupeStep(benchmark::State& state)
{
    CanvasBenchWorld world;
    int i = 0;
    std::vector<double> steps;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        world.canvas->pointer = Point{800 + 0.5 * (i++ % 400), 700};
        world.canvas->updateLoupe();
        world.settle();
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    state.counters["median_ms"] = CanvasBenchWorld::median(steps);
}
BENCHMARK(BM_LoupeStep)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_PenDraftStep(benchmark::State& state)
{
    CanvasBenchWorld world;
    const Rect s(200, 150, 2100, 1150);
    world.canvas->setSelection(s);
    for (int i = 0; i < 200; ++i) {
        CaptureMark m;
        m.kind = i % 3 == 0 ? CaptureMark::Kind::rectangle : i % 3 == 1 ? CaptureMark::Kind::arrow : CaptureMark::Kind::ellipse;
        m.start = {s.minX() + 10 * (i % 200), s.minY() + 5 * (i % 100)};
        m.end = {m.start.x + 80, m.start.y + 60};
        world.canvas->annotations.marks.push_back(m);
    }
    CaptureMark pen;
    pen.kind = CaptureMark::Kind::pen;
    pen.start = pen.end = {1200, 700};
    pen.freehandPoints = {pen.start};
    world.canvas->draft = pen;
    world.canvas->refresh();
    world.settle();
    int i = 0;
    std::vector<double> steps;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        CaptureMark& draft = *world.canvas->draft;
        const Rect before = draft.selectionBounds();
        const Point next{1200 + 200 * std::cos(i / 20.0) * (i % 300) / 300.0, 700 + 200 * std::sin(i / 20.0) * (i % 300) / 300.0};
        ++i;
        draft.freehandPoints.push_back(next);
        draft.end = next;
        world.canvas->refresh(before.united(draft.selectionBounds()));
        world.settle();
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    state.counters["median_ms"] = CanvasBenchWorld::median(steps);
}
BENCHMARK(BM_PenDraftStep)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
