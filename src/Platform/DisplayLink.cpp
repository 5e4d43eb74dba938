#include "Platform/DisplayLink.h"

#include "Base/SerialQueue.h"
#include "Platform/CurrentScheduler.h"

#include <optional>

struct DisplayLink::State {
    Tick tick;
    Scheduler* scheduler = nullptr;
    Duration period{};
    std::optional<Scheduler::TimerId> timer;
    std::uint64_t generation = 0;
    bool running = false;
};

DisplayLink::DisplayLink(Tick tick) : d(std::make_shared<State>()) { d->tick = std::move(tick); }

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::start(double rate)
{
    stop();
    if (!(rate > 0)) return;
    d->scheduler = &currentScheduler();
    d->period = seconds(1.0 / rate);
    d->running = true;
    scheduleNext();
}

void DisplayLink::stop()
{
    ++d->generation;
    d->running = false;
    if (d->timer && d->scheduler) d->scheduler->cancel(*d->timer);
    d->timer.reset();
}

bool DisplayLink::isRunning() const { return d->running; }

namespace {

void scheduleDisplayFrame(const std::shared_ptr<DisplayLink::State>& state);

void deliverDisplayFrame(const std::weak_ptr<DisplayLink::State>& weak, std::uint64_t generation);

}  // namespace

void DisplayLink::scheduleNext() { scheduleDisplayFrame(d); }

namespace {

void scheduleDisplayFrame(const std::shared_ptr<DisplayLink::State>& state)
{
    const std::weak_ptr<DisplayLink::State> weak = state;
    const std::uint64_t generation = state->generation;
    state->timer = state->scheduler->schedule(state->period, [weak, generation] {
        if (MainQueue::isCurrent())
            deliverDisplayFrame(weak, generation);
        else
            MainQueue::async([weak, generation] { deliverDisplayFrame(weak, generation); });
    });
}

void deliverDisplayFrame(const std::weak_ptr<DisplayLink::State>& weak, std::uint64_t generation)
{
    const auto state = weak.lock();
    if (!state || !state->running || state->generation != generation) return;
    const Duration now = state->scheduler->uptime();
    // The next frame is asked for first: a tick that stops the link cancels it.
    scheduleDisplayFrame(state);
    if (state->tick) state->tick(now);
}

}  // namespace
