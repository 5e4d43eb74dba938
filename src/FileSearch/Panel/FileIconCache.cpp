#include "FileSearch/Panel/FileIconCache.h"

#include <utility>

FileIconCache::FileIconCache(int countLimit, std::int64_t totalCostLimit)
    : m_countLimit(countLimit), m_totalCostLimit(totalCostLimit)
{
}

std::optional<QImage> FileIconCache::object(const QString& key)
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd()) return std::nullopt;
    m_order.splice(m_order.begin(), m_order, found.value());
    return m_order.front().image;
}

void FileIconCache::setObject(const QString& key, QImage image, std::int64_t cost)
{
    if (const auto found = m_entries.find(key); found != m_entries.end()) removeEntry(found.value());
    m_order.push_front(Entry{key, std::move(image), cost});
    m_entries.insert(key, m_order.begin());
    m_totalCost += cost;
    // The newest entry stays even when it alone is over the cost limit.
    while (m_order.size() > 1 && (int(m_order.size()) > m_countLimit || (m_totalCostLimit > 0 && m_totalCost > m_totalCostLimit)))
        removeEntry(std::prev(m_order.end()));
}

void FileIconCache::removeAllObjects()
{
    m_order.clear();
    m_entries.clear();
    m_totalCost = 0;
}

void FileIconCache::removeEntry(std::list<Entry>::iterator it)
{
    m_totalCost -= it->cost;
    m_entries.remove(it->key);
    m_order.erase(it);
}
