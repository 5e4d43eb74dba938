#pragma once

#include "Base/Scheduler.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <utility>

// Timers on the steady clock, each with a window from its due time to its due time plus its leeway:
// the bookkeeping of a thread that waits for its own timers. The thread sleeps until target(), the
// least end of a window, and then runs everything already due, so that timers whose windows overlap
// share one wake-up. Not thread-safe: the owner holds its lock.
class TimerWindows {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Adds `work`, due `delay` from now; the end of its window.
    TimePoint add(Scheduler::TimerId id, Duration delay, Duration leeway, std::function<void()> work)
    {
        const TimePoint due = std::chrono::steady_clock::now() + std::max(delay, Duration::zero());
        const TimePoint latest = due + std::max(leeway, Duration::zero());
        m_byDue.emplace(Key{due, id}, Entry{latest, std::move(work)});
        return latest;
    }

    // Whether a timer of that id was waiting (it is gone then).
    bool cancel(Scheduler::TimerId id)
    {
        for (auto it = m_byDue.begin(); it != m_byDue.end(); ++it) {
            if (it->first.id != id) continue;
            m_byDue.erase(it);
            return true;
        }
        return false;
    }

    // The moment by which some timer must have run; TimePoint::max() when none waits.
    TimePoint target() const
    {
        TimePoint earliest = TimePoint::max();
        for (const auto& [key, entry] : m_byDue) {
            if (key.due >= earliest) break;  // ordered by due time: later entries end later than that
            earliest = std::min(earliest, entry.latest);
        }
        return earliest;
    }

    // The first timer due by `now`, taken out; none when nothing is due.
    std::optional<std::function<void()>> takeDue(TimePoint now)
    {
        if (m_byDue.empty() || m_byDue.begin()->first.due > now) return std::nullopt;
        auto first = m_byDue.begin();
        std::function<void()> work = std::move(first->second.work);
        m_byDue.erase(first);
        return work;
    }

private:
    struct Key {
        TimePoint due;
        Scheduler::TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    struct Entry {
        TimePoint latest;  // due time plus leeway
        std::function<void()> work;
    };
    std::map<Key, Entry> m_byDue;
};
