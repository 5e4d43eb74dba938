#include "Platform/Sim/SimSystemEvents.h"

#include "Base/SerialQueue.h"

SimSystemEvents::SimSystemEvents() : m_observers(std::make_shared<ObserverList<SystemEvent>>()) { }

SimSystemEvents::~SimSystemEvents() = default;

void SimSystemEvents::post(SystemEvent event)
{
    if (MainQueue::isCurrent()) {
        m_observers->notify(event);
        return;
    }
    MainQueue::async([weak = std::weak_ptr(m_observers), event] {
        if (auto observers = weak.lock()) observers->notify(event);
    });
}
