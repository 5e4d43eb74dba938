// The region frame stream of a scrolling capture on a real X server: frames a second of the X11
// stream (xcb_get_image of the region, one grab after another with no pause between) for a region
// as large as the screen, at 1280 x 800 and 2560 x 1440, beside the time of one `xwd -root -silent`
// on the same server in the same run, with the ratio (median grab / xwd). Each size starts its own
// Xvfb with openbox and an xterm; skipped with a message when Xvfb cannot start.
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Base/SerialQueue.h"
#include "XServer.h"
#include "XwdTiming.h"

#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct GrabBenchServer {
    std::unique_ptr<XServer> server;
    QString why;
    std::unique_ptr<QtDisplays> displays;
    std::unique_ptr<X11ScreenCapture> capture;

    explicit GrabBenchServer(QSize size)
    {
        server = XServer::start(&why, QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()));
        if (!server) return;
        server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("100x40+100+100")});
        displays = std::make_unique<QtDisplays>([size] {
            QtDisplays::ScreenInfo s;
            s.name = QStringLiteral("Xvfb");
            s.geometry = QRect(QPoint(0, 0), size);
            s.availableGeometry = s.geometry;
            s.primary = true;
            return std::vector<QtDisplays::ScreenInfo>{s};
        });
        X11ScreenCapture::Options options;
        options.displayName = server->display();
        capture = X11ScreenCapture::open(options, *displays);
        if (!capture) why = QStringLiteral("cannot connect to the benchmark's X server");
    }
};

// Runs the stream for `frames` grabs as fast as it goes; the time of each grab after the first two
// (which warm the server's and the connection's buffers).
std::vector<double> streamGrabTimes(X11ScreenCapture& capture, std::uint32_t display, QSize size, int frames)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::vector<double> times;
        QElapsedTimer clock;
        bool stopped = false;
    };
    auto shared = std::make_shared<Shared>();
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("Tovrane.GrabBench"));
    ScreenCapture::StreamRequest request;
    request.displayID = display;
    request.sourceRect = Rect(0, 0, size.width(), size.height());
    request.pixelSize = size;
    request.minimumFrameInterval = Duration::zero();
    const int total = frames + 2;
    shared->clock.start();
    auto started = capture.startStream(
        request, queue,
        [shared, total](ScreenCapture::Frame) {
            std::lock_guard guard(shared->mutex);
            shared->times.push_back(shared->clock.nsecsElapsed() / 1e6);
            shared->clock.restart();
            if (int(shared->times.size()) >= total) {
                shared->stopped = true;
                shared->done.notify_all();
            }
        },
        [shared](ScreenCaptureError) {
            std::lock_guard guard(shared->mutex);
            shared->stopped = true;
            shared->done.notify_all();
        });
    if (!std::holds_alternative<std::shared_ptr<ScreenCapture::Stream>>(started)) return {};
    auto stream = std::get<std::shared_ptr<ScreenCapture::Stream>>(started);
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::seconds(120), [&] { return shared->stopped; });
    lock.unlock();
    stream->stop();
    std::lock_guard guard(shared->mutex);
    if (int(shared->times.size()) < total) return {};
    return std::vector<double>(shared->times.begin() + 2, shared->times.end());
}

double xwdMilliseconds(const XServer& server)
{
    const double seconds = xwdSeconds(server);
    return seconds < 0 ? -1 : seconds * 1000;
}

double median(std::vector<double> values)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_RegionStreamAgainstXwd(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    GrabBenchServer world(size);
    if (!world.server || !world.capture) {
        state.SkipWithError(world.why.toUtf8().constData());
        return;
    }
    const std::uint32_t display = *world.displays->displays().front().number;
    std::vector<double> grabs;
    std::vector<double> xwds;
    for (auto _ : state) {
        const std::vector<double> run = streamGrabTimes(*world.capture, display, size, 30);
        const double xwd = xwdMilliseconds(*world.server);
        if (run.empty() || xwd < 0) {
            state.SkipWithError("a grab failed");
            return;
        }
        grabs.insert(grabs.end(), run.begin(), run.end());
        xwds.push_back(xwd);
    }
    const double grab = median(grabs);
    const double reference = median(xwds);
    state.counters["grab_ms_median"] = grab;
    state.counters["frames_per_second"] = grab > 0 ? 1000.0 / grab : 0;
    state.counters["xwd_ms_median"] = reference;
    state.counters["ratio_to_xwd"] = reference > 0 ? grab / reference : 0;
}

}  // namespace

BENCHMARK(BM_RegionStreamAgainstXwd)->Args({1280, 800})->Args({2560, 1440})->Iterations(3)->Unit(benchmark::kMillisecond);
