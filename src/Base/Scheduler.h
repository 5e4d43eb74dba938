#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// Time and delayed work. Everything timed reads the time and schedules its delays through a
// Scheduler, so that tests can drive it with FakeScheduler instead of waiting.
using Duration = std::chrono::nanoseconds;
using WallTime = std::chrono::system_clock::time_point;

inline constexpr Duration seconds(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)); }
inline constexpr double toSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start; never goes back.
    virtual Duration uptime() const = 0;
    // Calendar time.
    virtual WallTime wallNow() const = 0;
};

class Scheduler : public Clock {
public:
    using TimerId = std::uint64_t;

    // Runs `work` once `delay` has passed, on the scheduler's own timer thread (the system one)
    // or on the thread that advances the fake one. Work that belongs to a queue re-posts itself
    // there (SerialQueue::after, MainQueue::after do that).
    virtual TimerId schedule(Duration delay, std::function<void()> work) = 0;
    // Like schedule(), for a periodic timer that may run up to `leeway` after `delay` so that its
    // wake-ups can be coalesced with others: the system scheduler runs it together with other work
    // whose window overlaps, at the end of the earliest window that closes.
    virtual TimerId scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> work)
    {
        (void)leeway;
        return schedule(delay, std::move(work));
    }
    // Cancels work that has not started; unknown or finished ids are ignored.
    virtual void cancel(TimerId id) = 0;
    // An operation on the calling thread that costs `duration` (an application that answers late):
    // the real scheduler sleeps that long (at most maxSpend), the fake one moves its clock forward
    // without running anything that falls due (only the test driver's advance() runs work).
    virtual void spend(Duration duration) = 0;
    static constexpr Duration maxSpend = std::chrono::seconds(10);

    // The real scheduler of the process.
    static Scheduler& system();
};

// A scheduler whose time moves only when advance() is called. Work falls due in order of its due
// time (then of scheduling), and runs with the clock set to its due time.
class FakeScheduler : public Scheduler {
public:
    explicit FakeScheduler(WallTime wallStart = WallTime(std::chrono::seconds(1'800'000'000)));
    ~FakeScheduler() override;

    Duration uptime() const override;
    WallTime wallNow() const override;
    TimerId schedule(Duration delay, std::function<void()> work) override;
    // Runs the work at its deadline (or at the end of its leeway, see setTakesLeeway) and records
    // the leeway.
    TimerId scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> work) override;
    // The leeway of the last work scheduled with one (zero before any).
    Duration lastLeeway() const;
    // From now on, work scheduled with a leeway runs at the end of its window, as the system
    // scheduler runs it when nothing else falls due inside the window.
    void setTakesLeeway(bool takes);
    void cancel(TimerId id) override;
    // Moves the clock to `duration` after the time this thread read, or leaves it where another
    // thread moved it further: time never goes back, and two threads spending at once end at the
    // later of their two targets.
    void spend(Duration duration) override;

    // Moves time forward by `by`, running every piece of work that falls due on the way, also work
    // scheduled by that work. Returns how many ran.
    int advance(Duration by);
    int advance(double secondsBy) { return advance(seconds(secondsBy)); }
    // Runs work that is due now without moving time.
    int runDue() { return advance(Duration::zero()); }
    // Pieces of work waiting.
    std::size_t pending() const;
    // Due time of the next waiting piece, relative to now; nullopt-like: Duration::max() when none.
    Duration nextDueIn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
