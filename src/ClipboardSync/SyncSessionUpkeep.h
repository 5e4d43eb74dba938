#pragma once

#include "Base/Scheduler.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

// Session upkeep for the sharing service: the maintenance pass that runs every 20 seconds while
// sharing runs, the automatic dials under way (at most 16, one per address and per device), and
// the heartbeat timers of the sessions. A main-thread object; the scheduler's timers may fire on
// any thread, and their work runs on the main thread.
class SyncSessionUpkeep {
public:
    static constexpr double passSeconds = 20.0;
    static constexpr double heartbeatSeconds = 20.0;
    static constexpr std::size_t maxAutomaticDials = 16;

    // `pass` is the maintenance pass; it answers whether sharing still runs, and the loop ends when
    // it does not.
    SyncSessionUpkeep(Scheduler& scheduler, std::function<bool()> pass);
    // Cancels the loop; no pass runs afterwards.
    ~SyncSessionUpkeep();
    SyncSessionUpkeep(const SyncSessionUpkeep&) = delete;
    SyncSessionUpkeep& operator=(const SyncSessionUpkeep&) = delete;

    // The maintenance loop: the first pass one period after the start; starting again restarts it.
    void startLoop();
    void stopLoop();
    bool loopRunning() const { return m_timer.has_value(); }

    // Automatic dials, marked by address (SyncEndpoint::formatted) and by the device expected there
    // from their beginning until their session is attached or they failed.
    bool dialling(const QString& endpoint) const { return m_dialling.count(endpoint) > 0; }
    bool diallingDevice(const QString& deviceID) const { return m_diallingDevices.count(deviceID) > 0; }
    bool atDialLimit() const { return m_dialling.size() >= maxAutomaticDials; }
    void beginDial(const QString& endpoint, const std::optional<QString>& deviceID);
    void endDial(const QString& endpoint, const std::optional<QString>& deviceID);
    void forgetDials();
    std::size_t dialsUnderWay() const { return m_dialling.size(); }
    // Dials begun since the object was made, and the rounds of dialling the saved addresses.
    int dialsBegun() const { return m_dialsBegun; }
    void noteDialRound() { ++m_dialRounds; }
    int dialRounds() const { return m_dialRounds; }

    // Runs `beat` on the main thread one heartbeat period from now; cancelled with the scheduler.
    Scheduler::TimerId scheduleHeartbeat(std::function<void()> beat);

private:
    void schedulePass(std::uint64_t generation);
    void runPass(std::uint64_t generation);

    Scheduler& m_scheduler;
    std::function<bool()> m_pass;
    std::optional<Scheduler::TimerId> m_timer;
    std::uint64_t m_generation = 0;
    std::set<QString> m_dialling;
    std::set<QString> m_diallingDevices;
    int m_dialsBegun = 0;
    int m_dialRounds = 0;
    // Every callback holds this weakly.
    std::shared_ptr<SyncSessionUpkeep*> m_self;
};
