#include "EventTap/EventTapService.h"
#include "Keyboard/KeyboardEngine.h"
#include "Mouse/MouseEngine.h"
#include "Base/SerialQueue.h"
#include "Platform/Linux/X11EventTap.h"
#include "Platform/Sim/SimEventSystem.h"
#include "Platform/Sim/SimHost.h"
#include "Shared/FrontAppTracker.h"
#include "XServer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

// The delay that holding a key adds: a key posted as xdotool posts it (XTEST from a client of its
// own) until a window of the test's own receives it, once with the key free and once with the key
// claimed by the program's X11 tap, whose press then waits for the taps (both engines over the
// simulated stream, as the program runs them) and is replayed. A server of its own (Xvfb); the
// window has the input focus.
namespace {

constexpr std::uint8_t xKeyA = 38;

struct Rig {
    std::unique_ptr<XServer> server;
    xcb_connection_t* window = nullptr;  // the test window's client
    xcb_connection_t* poster = nullptr;  // "xdotool"
    SimHost::Scope sim;
    Locked<AppConfig> config;
    FrontAppTracker tracker;
    std::unique_ptr<EventTapService> service;
    std::unique_ptr<EventTap> simTap;
    std::unique_ptr<SerialQueue> tapQueue;
    std::unique_ptr<X11EventTap> tap;

    bool start()
    {
        QString why;
        server = XServer::start(&why);
        if (!server) {
            std::fprintf(stderr, "no X server: %s\n", qPrintable(why));
            return false;
        }
        const QByteArray display = server->display().toLocal8Bit();
        window = xcb_connect(display.constData(), nullptr);
        poster = xcb_connect(display.constData(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(window)).data;
        const xcb_window_t w = xcb_generate_id(window);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(window, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(window, w);
        // The window manager maps it a moment later; then it takes the focus.
        bool focused = false;
        for (int i = 0; i < 200 && !focused; ++i) {
            xcb_set_input_focus(window, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
            if (auto* focus = xcb_get_input_focus_reply(window, xcb_get_input_focus(window), nullptr)) {
                focused = focus->focus == w;
                std::free(focus);
            }
            if (!focused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!focused) {
            std::fprintf(stderr, "the test window did not get the focus\n");
            return false;
        }
        // Errors of the attempts before the map are dropped.
        while (xcb_generic_event_t* e = xcb_poll_for_event(window)) std::free(e);

        auto keyboard = std::make_unique<KeyboardEngine>(config, tracker, [](const SystemCommand&) {});
        auto mouse = std::make_unique<MouseEngine>(
            config, tracker, [] { return KeyboardLayoutKind::windows; }, [](const SystemCommand&) {});
        service = std::make_unique<EventTapService>(std::move(keyboard), std::move(mouse));
        tapQueue = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.EventTap"));
        const std::uint64_t keys = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp)
                                   | eventMaskBit(EventType::flagsChanged);
        simTap = sim->events().createTap(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                         keys, service->tapCallback());
        simTap->addToLoop(*tapQueue);
        simTap->setEnabled(true);

        tap = X11EventTap::open(server->display());
        if (!tap) return false;
        tap->setSink([events = &sim->events()](const Event& event, X11EventTap::Answer answer) {
            events->realInput(event, [answer](std::optional<Event> result) { answer(std::move(result)); });
        });
        return true;
    }

    // Waits for the window's next event of `type`.
    void await(std::uint8_t type)
    {
        while (xcb_generic_event_t* e = xcb_wait_for_event(window)) {
            const bool match = (e->response_type & 0x7f) == type;
            std::free(e);
            if (match) return;
        }
    }

    // One key: the time from the post of its press to the window's key press, in seconds.
    double press()
    {
        const auto start = std::chrono::steady_clock::now();
        xcb_test_fake_input(poster, XCB_KEY_PRESS, xKeyA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(poster);
        await(XCB_KEY_PRESS);
        const auto took = std::chrono::steady_clock::now() - start;
        xcb_test_fake_input(poster, XCB_KEY_RELEASE, xKeyA, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(poster);
        await(XCB_KEY_RELEASE);
        sim->events().settle();
        return std::chrono::duration<double>(took).count();
    }
};

Rig* rig = nullptr;
double medians[2] = {0, 0};

void run(benchmark::State& state, bool claimed)
{
    if (!rig) {
        state.SkipWithError("no X server with XInput 2");
        return;
    }
    std::unique_ptr<RawInput::Claim> claim;
    if (claimed) claim = rig->tap->claim({{0, 0}});  // A, which the engines pass
    std::vector<double> samples;
    for (auto _ : state) {
        const double s = rig->press();
        state.SetIterationTime(s);
        samples.push_back(s);
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["median_ms"] = median * 1000;
    medians[claimed ? 1 : 0] = median;
}

void BM_KeyToWindowFree(benchmark::State& state) { run(state, false); }
void BM_KeyToWindowClaimedAndReplayed(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_KeyToWindowFree)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyToWindowClaimedAndReplayed)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Rig r;
    if (r.start()) rig = &r;
    benchmark::RunSpecifiedBenchmarks();
    if (rig)
        std::printf(
            "added delay of a claimed and replayed key (median): %.3f ms (free %.3f ms, claimed %.3f ms; goal under 2 ms)\n",
            (medians[1] - medians[0]) * 1000, medians[0] * 1000, medians[1] * 1000);
    rig = nullptr;
    benchmark::Shutdown();
    return 0;
}
