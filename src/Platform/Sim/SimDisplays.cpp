#include "Platform/Sim/SimDisplays.h"

SimDisplays::SimDisplays() { m_displays.push_back(make(1, {0, 0, 1440, 900}, true)); }

Displays::Display SimDisplays::make(std::uint32_t number, Rect frame, bool menuBar)
{
    Display d;
    d.number = number;
    d.name = QStringLiteral("Display %1").arg(number);
    d.frame = frame;
    d.visibleFrame = frame;
    if (menuBar) d.visibleFrame.size.height -= menuBarHeight;
    d.backingScale = 2;
    return d;
}

void SimDisplays::setDisplays(std::vector<Display> displays)
{
    std::vector<Observer> observers;
    {
        std::lock_guard guard(m_mutex);
        m_displays = std::move(displays);
        if (m_main && *m_main >= m_displays.size()) m_main = m_displays.empty() ? std::nullopt : std::optional<std::size_t>(0);
        for (const auto& entry : m_observers) observers.push_back(entry.second);
    }
    for (const auto& observer : observers) observer();
}

void SimDisplays::setMainDisplay(std::optional<std::size_t> index)
{
    std::lock_guard guard(m_mutex);
    m_main = index;
}

std::vector<Displays::Display> SimDisplays::displays() const
{
    std::lock_guard guard(m_mutex);
    return m_displays;
}

std::optional<Displays::Display> SimDisplays::mainDisplay() const
{
    std::lock_guard guard(m_mutex);
    if (!m_main || *m_main >= m_displays.size()) return std::nullopt;
    return m_displays[*m_main];
}

int SimDisplays::addObserver(Observer observer)
{
    std::lock_guard guard(m_mutex);
    const int id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void SimDisplays::removeObserver(int id)
{
    std::lock_guard guard(m_mutex);
    std::erase_if(m_observers, [&](const auto& entry) { return entry.first == id; });
}
