#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"

#include <cstdint>
#include <memory>

// The one animation clock of the author emblems and the avatar's pop on a host: play() starts the
// animation of every emblem that watches it, and 3.2 s later it comes to rest again. Main thread.
class AuthorMarkClock : public std::enable_shared_from_this<AuthorMarkClock> {
public:
    static constexpr double duration = 3.2;

    // The host's clock.
    static std::shared_ptr<AuthorMarkClock> shared();

    explicit AuthorMarkClock(Scheduler& scheduler);

    // When the current or last animation began (host uptime); far in the past before any.
    Duration start() const { return m_start; }
    bool running() const { return m_running; }
    std::uint64_t generation() const { return m_generation; }
    // Seconds into the animation now, while it runs.
    double elapsed() const;

    // Starts (or restarts) the animation; nothing with reduce motion on.
    void play();

    // Told after start or running changed.
    [[nodiscard]] Subscription addObserver(std::function<void()> observer) { return m_observers.add(std::move(observer)); }

private:
    Scheduler& m_scheduler;
    Duration m_start = Duration::min() / 2;
    bool m_running = false;
    std::uint64_t m_generation = 0;
    ObserverList<> m_observers;
};
