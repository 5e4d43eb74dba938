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
    {
        std::lock_guard guard(m_mutex);
        m_displays = std::move(displays);
        if (m_main && *m_main >= m_displays.size()) m_main = m_displays.empty() ? std::nullopt : std::optional<std::size_t>(0);
    }
    notifyObservers();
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
