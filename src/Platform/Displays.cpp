#include "Platform/Displays.h"

int Displays::addObserver(Observer observer)
{
    std::lock_guard guard(m_observerMutex);
    const int id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void Displays::removeObserver(int id)
{
    std::lock_guard guard(m_observerMutex);
    std::erase_if(m_observers, [&](const auto& entry) { return entry.first == id; });
}

void Displays::notifyObservers()
{
    std::vector<Observer> observers;
    {
        std::lock_guard guard(m_observerMutex);
        for (const auto& entry : m_observers) observers.push_back(entry.second);
    }
    for (const auto& observer : observers) observer();
}
