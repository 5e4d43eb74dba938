#pragma once

#include "Platform/Sim/ObserverRegistry.h"
#include "Platform/SystemEvents.h"

#include <atomic>

// System events of the simulated desktop, posted by the script.
class SimSystemEvents : public SystemEvents {
public:
    int addObserver(Observer observer) override { return m_observers.add(std::move(observer)); }
    void removeObserver(int id) override { m_observers.remove(id); }
    bool lowPowerMode() const override { return m_lowPowerMode.load(); }

    // Delivers `event` to every observer (on the main thread).
    void post(SystemEvent event) { m_observers.notifyOnMain(event); }
    // Turns Low Power Mode on or off and posts powerStateDidChange when it changed.
    void setLowPowerMode(bool on)
    {
        if (m_lowPowerMode.exchange(on) != on) post(SystemEvent::powerStateDidChange);
    }

private:
    ObserverRegistry<Observer> m_observers;
    std::atomic<bool> m_lowPowerMode{false};
};
