#include "Platform/Sim/SimGraphicsAccelerators.h"

std::optional<std::vector<GraphicsAccelerators::Handle>> SimGraphicsAccelerators::search()
{
    std::lock_guard guard(m_mutex);
    ++m_searches;
    if (m_searchFails) return std::nullopt;
    std::vector<Handle> found;
    for (const auto& entry : m_registry) {
        found.push_back(entry.first);
        ++m_held[entry.first];
    }
    return found;
}

bool SimGraphicsAccelerators::inRegistry(Handle handle)
{
    std::lock_guard guard(m_mutex);
    return m_registry.count(handle) != 0;
}

bool SimGraphicsAccelerators::statistics(Handle handle, Statistics& into)
{
    std::lock_guard guard(m_mutex);
    into.clear();
    auto it = m_registry.find(handle);
    if (it == m_registry.end() || !it->second.hasStatistics) return false;
    for (const auto& [key, value] : it->second.statistics) into.push_back({key, value});
    return true;
}

void SimGraphicsAccelerators::release(Handle handle)
{
    std::lock_guard guard(m_mutex);
    auto it = m_held.find(handle);
    if (it == m_held.end()) return;
    if (--it->second == 0) m_held.erase(it);
}

GraphicsAccelerators::Handle SimGraphicsAccelerators::add(Entries statistics, bool hasStatistics)
{
    std::lock_guard guard(m_mutex);
    const Handle id = m_next++;
    m_registry[id] = {std::move(statistics), hasStatistics};
    return id;
}

void SimGraphicsAccelerators::setStatistics(Handle accelerator, Entries statistics)
{
    std::lock_guard guard(m_mutex);
    auto it = m_registry.find(accelerator);
    if (it != m_registry.end()) it->second.statistics = std::move(statistics);
}

void SimGraphicsAccelerators::remove(Handle accelerator)
{
    std::lock_guard guard(m_mutex);
    m_registry.erase(accelerator);
}

void SimGraphicsAccelerators::setSearchFails(bool fails)
{
    std::lock_guard guard(m_mutex);
    m_searchFails = fails;
}

int SimGraphicsAccelerators::searches() const
{
    std::lock_guard guard(m_mutex);
    return m_searches;
}

int SimGraphicsAccelerators::held() const
{
    std::lock_guard guard(m_mutex);
    int total = 0;
    for (const auto& entry : m_held) total += entry.second;
    return total;
}
