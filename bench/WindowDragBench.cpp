#include "Base/SerialQueue.h"
#include "Platform/EventMonitors.h"
#include "Platform/Linux/X11EventMonitors.h"
#include "Platform/Linux/X11EventTap.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Platform/Sim/SimMouse.h"
#include "Shared/Config/ConfigStore.h"
#include "Window/WindowSnapper.h"
#include "XServer.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// A window drag, event by event: what the snapper does with one left-mouse-dragged event once the
// window is moving (the simulated host; no accessibility call is made then), and on a private Xvfb
// the way of one pointer motion from the X server to a monitor's handler: the raw event, the
// pointer query of the program's X11 tap, the hop to the main thread.
namespace {

double medianOf(std::vector<double> samples)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double dragEventMedian = 0;
double motionMedian = -1;

void settleSim(SimHost& sim)
{
    sim.events().settle();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void BM_SnapperDragEventOnceMoving(benchmark::State& state)
{
    SimHost::Scope sim;
    ConfigStore config{sim->defaults()};
    WindowSnapper snapper{config, [](std::function<void()>) {}};
    snapper.applyConfig();
    auto app = sim->launch<SimApplication>(QStringLiteral("com.example.Editor"), QStringLiteral("Editor"));
    sim->simAccessibility().addWindow(app->pid(), Rect(300, 200, 600, 400), QStringLiteral("Window"));
    // A title-bar drag until the probe has seen the window move.
    SimMouse& mouse = sim->simMouse();
    mouse.moveTo({600, 210});
    settleSim(sim.host());
    mouse.leftDown();
    settleSim(sim.host());
    for (const Point p : {Point{601, 211}, Point{620, 220}}) {
        sim->clock().advance(0.04);
        mouse.moveTo(p);
        settleSim(sim.host());
    }
    if (!snapper.dragState() || !snapper.dragState()->moving) {
        state.SkipWithError("the drag did not start");
        return;
    }
    // In the middle of the screen: no target, so no preview either; the time of each event moves on.
    Event event(EventType::leftMouseDragged);
    double x = 500, dx = 3;
    std::uint64_t t = sim->clock().uptime().count();
    std::vector<double> samples;
    for (auto _ : state) {
        event.setLocation({x, 400});
        event.setTimestamp(t);
        const auto start = std::chrono::steady_clock::now();
        snapper.handleMouse(event);
        samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        x += dx;
        if (x > 900 || x < 500) dx = -dx;
        t += 8'000'000;
    }
    dragEventMedian = medianOf(samples);
    state.counters["median_us"] = dragEventMedian * 1e6;
}
BENCHMARK(BM_SnapperDragEventOnceMoving)->Iterations(20000)->Unit(benchmark::kMicrosecond);

struct MotionRig {
    std::unique_ptr<XServer> server;
    xcb_connection_t* poster = nullptr;  // "xdotool"
    std::shared_ptr<X11EventTap> tap;
    std::unique_ptr<X11EventMonitors> monitors;
    Subscription monitor;
    int seen = 0;

    bool start()
    {
        QString why;
        server = XServer::start(&why);
        if (!server) {
            std::fprintf(stderr, "no X server: %s\n", qPrintable(why));
            return false;
        }
        tap = X11EventTap::open(server->display());
        if (!tap) return false;
        monitors = std::make_unique<X11EventMonitors>(tap, nullptr);
        monitor = monitors->addGlobalMonitor(eventMaskBit(EventType::leftMouseDragged), [this](const Event&) { ++seen; });
        const QByteArray display = server->display().toLocal8Bit();
        poster = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(poster)) return false;
        move(100, 100);
        xcb_test_fake_input(poster, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(poster);
        return true;
    }
    ~MotionRig()
    {
        if (poster) {
            xcb_test_fake_input(poster, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(poster);
            xcb_disconnect(poster);
        }
    }
    void move(int x, int y)
    {
        xcb_test_fake_input(poster, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(poster);
    }
    // One motion: the time from its post until a monitor's handler has run, in seconds.
    double motion(int x)
    {
        const int before = seen;
        const auto start = std::chrono::steady_clock::now();
        move(x, 300);
        const auto limit = start + std::chrono::seconds(2);
        while (seen == before && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

MotionRig* motionRig = nullptr;

void BM_X11MotionToMonitor(benchmark::State& state)
{
    if (!motionRig) {
        state.SkipWithError("no X server with XInput 2.2");
        return;
    }
    std::vector<double> samples;
    int x = 200;
    for (auto _ : state) {
        const double s = motionRig->motion(x);
        state.SetIterationTime(s);
        samples.push_back(s);
        x = x >= 900 ? 200 : x + 7;
    }
    motionMedian = medianOf(samples);
    state.counters["median_us"] = motionMedian * 1e6;
}
BENCHMARK(BM_X11MotionToMonitor)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MotionRig rig;
    if (rig.start()) motionRig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("one drag event through the snapper once the window moves (median): %.2f us (goal under 20 us)\n",
                dragEventMedian * 1e6);
    if (motionMedian >= 0)
        std::printf("one X11 pointer motion from the server to a monitor's handler (median): %.1f us (goal under 300 us)\n",
                    motionMedian * 1e6);
    else
        std::printf("one X11 pointer motion: not measured (no X server with XInput 2.2)\n");
    motionRig = nullptr;
    benchmark::Shutdown();
    return 0;
}
