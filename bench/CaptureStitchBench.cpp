// Stitching a scrolling capture: frames of 2560 × 1440 cut from a generated 2560 × 12,500 page with
// a fixed 80-row header, a 60-row footer and a blinking caret, the page scrolled by 40 to 600 rows a
// frame. Per frame: an appended frame (median and 90th percentile), an identical one, a backwards
// one, an unrelated one and one of a repeating pattern (the pixel check); then taking the 12,500-row
// result, its PNG and the bytes the stitcher holds. A plain reference that tries every shift with
// the mean luma difference over every row and every 8th column runs on the same frames.
#include "Capture/ScrollAssembly.h"
#include "Capture/ScrollStitcher.h"

#include "support/ScrollDocument.h"

#include <QImage>
#include <QRgb>

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

// What the benchmark reads of the stitcher beside its interface: the memory it holds.
class ScrollStitcherTestAccess {
public:
    // Address space set aside for the result and the frame.
    static std::int64_t bytesReserved(const ScrollStitcher& s)
    {
        return std::int64_t(s.m_prefix.capacity() + s.m_previous.pixels.capacity() + s.m_previous.rows.capacity());
    }
    // The part of it that memory pages stand behind.
    static std::int64_t bytesResident(const ScrollStitcher& s)
    {
        return resident(s.m_prefix.data(), s.m_prefix.capacity())
               + resident(s.m_previous.pixels.data(), s.m_previous.pixels.capacity())
               + resident(s.m_previous.rows.data(), s.m_previous.rows.capacity());
    }
    static std::int64_t frameBytes(const ScrollStitcher& s)
    {
        return std::int64_t(s.m_previous.pixels.size() + s.m_previous.rows.size());
    }

private:
    static std::int64_t resident(const void* data, std::size_t bytes)
    {
        if (bytes == 0) return 0;
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
        std::vector<unsigned char> pages((end - first + page - 1) / page);
        if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0) return -1;
        return std::int64_t(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }))
               * std::int64_t(page);
    }
};

namespace {

namespace sf = scroll_fixtures;
using StitchClock = std::chrono::steady_clock;

constexpr int stitchWidth = 2560;
constexpr int stitchRows = 1440;
constexpr int stitchPageRows = 12500;

double stitchMilliseconds(StitchClock::time_point a, StitchClock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The calling thread's processor time in milliseconds: beside the wall clock, what the work itself
// cost on a machine shared with other work.
double stitchThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double stitchPercentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct StitchWorld {
    QImage page = sf::document({stitchWidth, stitchPageRows, 2024});
    QImage unrelated = sf::document({stitchWidth, 3000, 77});
    QImage pattern = sf::document({stitchWidth, 4000, 5, 0, 4000, 40});
    std::vector<int> offsets;
    // Two frame buffers used in turn, so cutting a frame touches no fresh memory.
    QImage buffers[2];
    int nextBuffer = 0;
    int caretPhase = 0;

    StitchWorld()
    {
        const int cycle[] = {40, 120, 200, 280, 360, 440, 520, 600};
        int offset = 0;
        offsets.push_back(offset);
        for (int i = 0;; ++i) {
            const int next = std::min(offset + cycle[i % 8], stitchPageRows - stitchRows);
            if (next == offset) break;
            offsets.push_back(offset = next);
        }
    }

    static sf::FrameLayout layout(bool caretOn)
    {
        sf::FrameLayout s{stitchRows, 80, 60};
        s.caret = true;
        s.caretOn = caretOn;
        return s;
    }

    // The region at `offset` of `document`, the caret blinking from frame to frame.
    const QImage& frame(const QImage& document, int offset)
    {
        QImage& target = buffers[nextBuffer];
        nextBuffer = 1 - nextBuffer;
        sf::frameInto(target, document, offset, layout(++caretPhase % 2 == 0));
        return target;
    }
    const QImage& frame(int offset) { return frame(page, offset); }

    // A stitcher that has taken the frames of the first `count` offsets.
    ScrollStitcher stitcherThrough(std::size_t count)
    {
        auto stitcher = ScrollStitcher::make(frame(offsets[0]), ScrollAssembly::maximumHeight);
        for (std::size_t i = 1; i < count && i < offsets.size(); ++i) {
            if (stitcher->append(frame(offsets[i])) != ScrollStitcher::Progress::appended) {
                std::fprintf(stderr, "frame at %d was not appended\n", offsets[i]);
                std::abort();
            }
        }
        return std::move(*stitcher);
    }
};

StitchWorld& stitchWorld()
{
    static StitchWorld world;
    return world;
}

// The whole stream, five times over. The first run meets memory that the process has never
// touched (the kernel finds and clears large pages for the result as it grows); the later runs
// meet memory that the earlier ones gave back. Both are reported.
void BM_StitchAppendedFrame(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    std::vector<double> cold;
    std::vector<double> warm;
    std::vector<double> warmCpu;
    std::vector<double> coldCpu;
    std::int64_t height = 0;
    bool first = true;
    for (auto _ : state) {
        auto stitcher = ScrollStitcher::make(world.frame(world.offsets[0]), ScrollAssembly::maximumHeight);
        double total = 0;
        for (std::size_t i = 1; i < world.offsets.size(); ++i) {
            const QImage& frame = world.frame(world.offsets[i]);
            const double c = stitchThreadMilliseconds();
            const auto a = StitchClock::now();
            const auto progress = stitcher->append(frame);
            const auto b = StitchClock::now();
            const double cpu = stitchThreadMilliseconds() - c;
            if (progress != ScrollStitcher::Progress::appended) state.SkipWithError("a frame was not appended");
            const double wall = stitchMilliseconds(a, b);
            (first ? cold : warm).push_back(wall);
            (first ? coldCpu : warmCpu).push_back(cpu);
            total += wall;
        }
        first = false;
        height = stitcher->height();
        state.SetIterationTime(total / 1000.0 / double(world.offsets.size() - 1));
    }
    state.counters["frames"] = double(world.offsets.size() - 1);
    state.counters["median_ms"] = stitchPercentile(warm, 0.5);
    state.counters["p90_ms"] = stitchPercentile(warm, 0.9);
    state.counters["max_ms"] = stitchPercentile(warm, 1.0);
    state.counters["cpu_median_ms"] = stitchPercentile(warmCpu, 0.5);
    state.counters["cpu_p90_ms"] = stitchPercentile(warmCpu, 0.9);
    state.counters["cold_median_ms"] = stitchPercentile(cold, 0.5);
    state.counters["cold_p90_ms"] = stitchPercentile(cold, 0.9);
    state.counters["cold_cpu_median_ms"] = stitchPercentile(coldCpu, 0.5);
    state.counters["cold_cpu_p90_ms"] = stitchPercentile(coldCpu, 0.9);
    state.counters["result_rows"] = double(height);
}
BENCHMARK(BM_StitchAppendedFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One frame that leaves the stitcher as it was, appended again and again after ten frames.
void stitchRepeatedOutcome(benchmark::State& state, const QImage& document, int offset, ScrollStitcher::Progress expected,
                           ScrollStitcher stitcher)
{
    StitchWorld& world = stitchWorld();
    const QImage frame = world.frame(document, offset).copy();
    std::vector<double> times;
    std::vector<double> cpu;
    for (auto _ : state) {
        const double c = stitchThreadMilliseconds();
        const auto a = StitchClock::now();
        const auto progress = stitcher.append(frame);
        const auto b = StitchClock::now();
        cpu.push_back(stitchThreadMilliseconds() - c);
        if (progress != expected) state.SkipWithError("another outcome");
        times.push_back(stitchMilliseconds(a, b));
        state.SetIterationTime(times.back() / 1000.0);
    }
    state.counters["median_ms"] = stitchPercentile(times, 0.5);
    state.counters["p90_ms"] = stitchPercentile(times, 0.9);
    state.counters["cpu_median_ms"] = stitchPercentile(cpu, 0.5);
}

void BM_StitchIdenticalFrame(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    ScrollStitcher stitcher = world.stitcherThrough(10);
    // The same region with the caret as the last frame showed it.
    world.caretPhase -= 1;
    stitchRepeatedOutcome(state, world.page, world.offsets[9], ScrollStitcher::Progress::unchanged, std::move(stitcher));
}
BENCHMARK(BM_StitchIdenticalFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_StitchBackwardsFrame(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    stitchRepeatedOutcome(state, world.page, world.offsets[9] - 300, ScrollStitcher::Progress::backwards,
                          world.stitcherThrough(10));
}
BENCHMARK(BM_StitchBackwardsFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_StitchUnrelatedFrame(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    stitchRepeatedOutcome(state, world.unrelated, 500, ScrollStitcher::Progress::noMatch, world.stitcherThrough(10));
}
BENCHMARK(BM_StitchUnrelatedFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// A page of stripes repeating every 40 rows: 54 equally good shifts go to the pixel check.
void BM_StitchRepeatingPatternFrame(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    auto stitcher = ScrollStitcher::make(world.frame(world.pattern, 1000), ScrollAssembly::maximumHeight);
    stitchRepeatedOutcome(state, world.pattern, 1020, ScrollStitcher::Progress::noMatch, *stitcher);
}
BENCHMARK(BM_StitchRepeatingPatternFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_StitchTakeResult(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    for (auto _ : state) {
        state.PauseTiming();
        ScrollStitcher stitcher = world.stitcherThrough(world.offsets.size());
        state.ResumeTiming();
        auto result = stitcher.takeResult();
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        if (!result || result->height() != stitchPageRows) state.SkipWithError("no full result");
        result.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(stitchPageRows);
}
BENCHMARK(BM_StitchTakeResult)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StitchEncodeResult(benchmark::State& state)
{
    ScrollStitcher stitcher = stitchWorld().stitcherThrough(stitchWorld().offsets.size());
    const auto result = stitcher.takeResult();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const auto png = ScrollAssembly::encode(*result);
        if (!png) state.SkipWithError("encoding failed");
        bytes = png ? png->size() : 0;
    }
    state.counters["png_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_StitchEncodeResult)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_StitchBytesHeldAfter20Frames(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    std::int64_t reserved = 0;
    std::int64_t resident = 0;
    std::int64_t expected = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const ScrollStitcher stitcher = world.stitcherThrough(21);  // the first frame and 20 more
        reserved = ScrollStitcherTestAccess::bytesReserved(stitcher);
        resident = ScrollStitcherTestAccess::bytesResident(stitcher);
        // The result, and the whole last frame with its signature beside it.
        expected = stitcher.height() * 4 * stitchWidth + ScrollStitcherTestAccess::frameBytes(stitcher);
        rows = stitcher.height();
    }
    state.counters["result_rows"] = double(rows);
    state.counters["reserved_MB"] = double(reserved) / 1e6;
    state.counters["resident_MB"] = double(resident) / 1e6;
    state.counters["result_plus_frame_MB"] = double(expected) / 1e6;
    state.counters["resident_over_expected"] = double(resident) / double(expected);
}
BENCHMARK(BM_StitchBytesHeldAfter20Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The plain way: every shift of the same range, scored by the mean absolute luma difference over
// every row and every 8th column of the overlap; the least mean wins.
struct StitchReference {
    int columns = 0;
    int rows = 0;
    std::vector<int> previous;

    static std::vector<int> lumas(const QImage& frame, int columns)
    {
        std::vector<int> out(std::size_t(columns) * std::size_t(frame.height()));
        for (int y = 0; y < frame.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int c = 0; c < columns; ++c) {
                const QRgb p = line[c * 8];
                out[std::size_t(y) * std::size_t(columns) + std::size_t(c)] = (3 * qRed(p) + 6 * qGreen(p) + qBlue(p)) / 10;
            }
        }
        return out;
    }

    explicit StitchReference(const QImage& first)
        : columns((first.width() + 7) / 8), rows(first.height()), previous(lumas(first, columns))
    {
    }

    int append(const QImage& frame)
    {
        std::vector<int> next = lumas(frame, columns);
        const int reach = rows - rows / 4;
        int bestShift = 0;
        double bestMean = 1e300;
        for (int shift = -reach; shift <= reach; ++shift) {
            if (shift == 0) continue;
            const int top = std::max(0, -shift);
            const int bottom = std::min(rows, rows - shift);
            std::int64_t sum = 0;
            for (int y = top; y < bottom; ++y) {
                const int* a = next.data() + std::size_t(y) * std::size_t(columns);
                const int* b = previous.data() + std::size_t(y + shift) * std::size_t(columns);
                for (int c = 0; c < columns; ++c) sum += std::abs(a[c] - b[c]);
            }
            const double mean = double(sum) / double(std::int64_t(bottom - top) * columns);
            if (mean < bestMean) {
                bestMean = mean;
                bestShift = shift;
            }
        }
        previous = std::move(next);
        return bestShift;
    }
};

void BM_StitchAgainstReference(benchmark::State& state)
{
    StitchWorld& world = stitchWorld();
    const std::size_t frames = 9;  // the first frame and one cycle of shifts, 40 to 600 rows
    std::vector<double> ours;
    std::vector<double> theirs;
    int agreed = 0;
    for (auto _ : state) {
        auto stitcher = ScrollStitcher::make(world.frame(world.offsets[0]), ScrollAssembly::maximumHeight);
        StitchReference reference(world.frame(world.offsets[0]));
        double total = 0;
        for (std::size_t i = 1; i < frames; ++i) {
            const QImage& frame = world.frame(world.offsets[i]);
            const auto a = StitchClock::now();
            const auto progress = stitcher->append(frame);
            const auto b = StitchClock::now();
            const int shift = reference.append(frame);
            const auto c = StitchClock::now();
            if (progress != ScrollStitcher::Progress::appended) state.SkipWithError("a frame was not appended");
            if (shift == world.offsets[i] - world.offsets[i - 1]) ++agreed;
            ours.push_back(stitchMilliseconds(a, b));
            theirs.push_back(stitchMilliseconds(b, c));
            total += ours.back() + theirs.back();
        }
        state.SetIterationTime(total / 1000.0);
    }
    const double ourMedian = stitchPercentile(ours, 0.5);
    const double theirMedian = stitchPercentile(theirs, 0.5);
    state.counters["ours_median_ms"] = ourMedian;
    state.counters["reference_median_ms"] = theirMedian;
    state.counters["ratio"] = ourMedian / theirMedian;
    state.counters["reference_right"] = double(agreed) / double(ours.size());
}
BENCHMARK(BM_StitchAgainstReference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
