// Freezing a 5K X screen: FrozenScreen::captureAll through the X11 stills (a host whose displays
// and stills are the X server's) against `xwd -root -silent` on the same server, in the same run.
// Its own Xvfb of one 5120 x 2880 screen with openbox and a few xterms; skipped with a message when
// Xvfb cannot start.
#include "Capture/FrozenScreen.h"
#include "Platform/Host.h"
#include "Platform/Linux/QtDisplays.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimHostInstalled.h"
#include "XServer.h"
#include "XwdTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The simulated world with the X server's screen as its display and its stills.
class FrozenBenchHost final : public SimHost::Installed {
public:
    explicit FrozenBenchHost(Options options) : SimHost::Installed(std::move(options)) { }
    void useScreenCapture(ScreenCapture* capture) { m.screenCapture = capture; }
};

struct FrozenBenchWorld {
    std::unique_ptr<XServer> server;
    QString why;
    QtDisplays* displays = nullptr;
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<Host> previous;

    FrozenBenchWorld()
    {
        server = XServer::start(&why, QStringLiteral("5120x2880x24"));
        if (!server) return;
        for (const char* geometry : {"100x40+100+100", "120x50+900+400", "80x30+2600+1200"})
            server->spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QString::fromLatin1(geometry)});
        SimHost::Options options;
        auto qtDisplays = std::make_unique<QtDisplays>([] {
            QtDisplays::ScreenInfo s;
            s.name = QStringLiteral("Xvfb");
            s.geometry = QRect(0, 0, 5120, 2880);
            s.availableGeometry = s.geometry;
            s.primary = true;
            return std::vector<QtDisplays::ScreenInfo>{s};
        });
        displays = qtDisplays.get();
        options.displays = std::move(qtDisplays);
        auto host = std::make_unique<FrozenBenchHost>(std::move(options));
        X11ScreenCapture::Options captureOptions;
        captureOptions.displayName = server->display();
        capture = X11ScreenCapture::open(captureOptions, *displays);
        if (!capture) {
            why = QStringLiteral("cannot connect to the benchmark's X server");
            return;
        }
        host->useScreenCapture(capture.get());
        previous = Host::install(std::move(host));
        // Let the xterms map before measuring.
        waitUntil(
            [&] {
                return server->run({QStringLiteral("xwininfo"), QStringLiteral("-root"), QStringLiteral("-children")})
                           .count(QStringLiteral("xterm"))
                       >= 3;
            },
            std::chrono::seconds(20));
    }
    ~FrozenBenchWorld()
    {
        if (previous) Host::install(std::move(previous));
    }
};

FrozenBenchWorld& frozenBenchWorld()
{
    static FrozenBenchWorld world;
    return world;
}

double captureAllSeconds()
{
    QElapsedTimer timer;
    timer.start();
    std::optional<FrozenScreen::Result> result;
    FrozenScreen::captureAll({}, nullptr, [&](FrozenScreen::Result r) { result = std::move(r); });
    while (!result) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!std::holds_alternative<std::vector<FrozenScreen>>(*result)) return -1;
    const auto& screens = std::get<std::vector<FrozenScreen>>(*result);
    if (screens.size() != 1 || screens[0].photo.image.size() != QSize(5120, 2880)) return -1;
    return seconds;
}

void BM_FrozenScreenCaptureAllAgainstXwd(benchmark::State& state)
{
    FrozenBenchWorld& world = frozenBenchWorld();
    if (!world.server || !world.capture) {
        state.SkipWithError(world.why.toUtf8().constData());
        return;
    }
    double ours = 0, theirs = 0;
    int runs = 0;
    for (auto _ : state) {
        const double a = captureAllSeconds();
        const double b = xwdSeconds(*world.server);
        if (a < 0 || b < 0) {
            state.SkipWithError("a capture failed");
            return;
        }
        ours += a;
        theirs += b;
        ++runs;
        state.SetIterationTime(a);
    }
    state.counters["captureAll_s"] = ours / runs;
    state.counters["xwd_s"] = theirs / runs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_FrozenScreenCaptureAllAgainstXwd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
