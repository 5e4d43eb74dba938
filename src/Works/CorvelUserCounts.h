#pragma once

#include "Base/ObserverList.h"
#include "Base/Scheduler.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// How many people use each of the maker's works, fetched from the statistics endpoint of the
// built-in update host: at most once every 300 s after a success, never twice at once, and only
// where the program could update itself. A failure changes nothing. Main thread.
class CorvelUserCounts {
public:
    using Counts = std::map<QString, std::int64_t>;
    static constexpr double minimumInterval = 300;
    static constexpr std::int64_t bodyLimit = 1 << 20;

    // One call of refreshIfNeeded(); cancelling it cancels the request and drops a late result.
    class Refresh {
    public:
        virtual ~Refresh() = default;
        virtual void cancel() = 0;
    };

    // The host's counts; fetched only while the updater is supported.
    static std::shared_ptr<CorvelUserCounts> shared();

    CorvelUserCounts(Scheduler& scheduler, std::function<bool()> isSupported);
    ~CorvelUserCounts();

    const Counts& values() const { return m_values; }
    std::optional<Duration> lastFetched() const { return m_lastFetched; }
    bool inFlight() const { return m_inFlight; }
    // Told when values changed.
    [[nodiscard]] Subscription addObserver(std::function<void()> observer) { return m_observers.add(std::move(observer)); }

    // Replaces the counts as a whole and tells the observers (what a successful fetch does).
    void publish(Counts counts);

    // Brings the counts up to date where the rules allow; none when no request was started.
    std::shared_ptr<Refresh> refreshIfNeeded();

    // One request; `done` runs on the main thread with the counts or none on failure. The
    // returned handle cancels it.
    static std::shared_ptr<Refresh> fetch(Scheduler& scheduler, std::function<void(std::optional<Counts>)> done);
    static std::optional<Counts> decode(const QByteArray& body);

private:
    struct Call;

    Scheduler& m_scheduler;
    std::function<bool()> m_isSupported;
    Counts m_values;
    std::optional<Duration> m_lastFetched;
    bool m_inFlight = false;
    std::shared_ptr<Call> m_call;
    ObserverList<> m_observers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
