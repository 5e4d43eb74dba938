#pragma once

#include "Base/ObserverList.h"
#include "Platform/SystemEvents.h"

#include <atomic>
#include <memory>

// System events of the simulated desktop, posted by the script.
class SimSystemEvents : public SystemEvents {
public:
    SimSystemEvents();
    ~SimSystemEvents() override;

    Subscription addObserver(Observer observer) override { return m_observers->add(std::move(observer)); }
    bool lowPowerMode() const override { return m_lowPowerMode.load(); }
    bool hasLowPowerSetting() const override { return m_hasLowPowerSetting.load(); }

    // Delivers `event` to every observer on the main thread (at once when posted there).
    void post(SystemEvent event);
    // Turns Low Power Mode on or off and posts powerStateDidChange when it changed.
    void setLowPowerMode(bool on)
    {
        if (m_lowPowerMode.exchange(on) != on) post(SystemEvent::powerStateDidChange);
    }
    // A system without that setting (a Linux machine without a power profiles daemon); the Mac has it.
    void setHasLowPowerSetting(bool has) { m_hasLowPowerSetting = has; }

private:
    // Shared with the deliveries queued to the main thread, which find it gone with these events.
    std::shared_ptr<ObserverList<SystemEvent>> m_observers;
    std::atomic<bool> m_lowPowerMode{false};
    std::atomic<bool> m_hasLowPowerSetting{true};
};
