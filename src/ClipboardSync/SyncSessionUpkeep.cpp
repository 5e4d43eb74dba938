#include "ClipboardSync/SyncSessionUpkeep.h"

#include "Base/SerialQueue.h"

#include <utility>

SyncSessionUpkeep::SyncSessionUpkeep(Scheduler& scheduler, std::function<bool()> pass)
    : m_scheduler(scheduler), m_pass(std::move(pass)), m_self(std::make_shared<SyncSessionUpkeep*>(this))
{
}

SyncSessionUpkeep::~SyncSessionUpkeep()
{
    m_self.reset();
    stopLoop();
}

void SyncSessionUpkeep::startLoop()
{
    stopLoop();
    schedulePass(++m_generation);
}

void SyncSessionUpkeep::stopLoop()
{
    ++m_generation;
    if (m_timer) m_scheduler.cancel(*m_timer);
    m_timer.reset();
}

void SyncSessionUpkeep::schedulePass(std::uint64_t generation)
{
    std::weak_ptr<SyncSessionUpkeep*> weak = m_self;
    m_timer = m_scheduler.schedule(seconds(passSeconds), MainQueue::onMainThread([weak, generation] {
                                       if (auto self = weak.lock()) (*self)->runPass(generation);
                                   }));
}

void SyncSessionUpkeep::runPass(std::uint64_t generation)
{
    if (generation != m_generation) return;
    m_timer.reset();
    if (!m_pass || !m_pass()) return;
    // The pass may have stopped or restarted the loop itself.
    if (generation == m_generation && !m_timer) schedulePass(generation);
}

void SyncSessionUpkeep::beginDial(const QString& endpoint, const std::optional<QString>& deviceID)
{
    if (deviceID) m_diallingDevices.insert(*deviceID);
    m_dialling.insert(endpoint);
    ++m_dialsBegun;
}

void SyncSessionUpkeep::endDial(const QString& endpoint, const std::optional<QString>& deviceID)
{
    m_dialling.erase(endpoint);
    if (deviceID) m_diallingDevices.erase(*deviceID);
}

void SyncSessionUpkeep::forgetDials()
{
    m_dialling.clear();
    m_diallingDevices.clear();
}

Scheduler::TimerId SyncSessionUpkeep::scheduleHeartbeat(std::function<void()> beat)
{
    return m_scheduler.schedule(seconds(heartbeatSeconds), MainQueue::onMainThread(std::move(beat)));
}
