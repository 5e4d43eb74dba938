#pragma once

#include <QString>

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

// A small least-recently-used cache from a key string to a value, safe from any thread: a lookup
// marks the entry as used, and storing beyond the count limit drops the entry used longest ago.
template <typename Value>
class CaptureCache {
public:
    explicit CaptureCache(std::size_t countLimit) : m_limit(countLimit) { }

    std::optional<Value> object(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_index.find(key);
        if (found == m_index.end()) return std::nullopt;
        m_order.splice(m_order.begin(), m_order, found->second);
        return found->second->second;
    }

    void setObject(const QString& key, Value value)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_index.find(key);
        if (found != m_index.end()) {
            found->second->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, found->second);
            return;
        }
        m_order.emplace_front(key, std::move(value));
        m_index.emplace(key, m_order.begin());
        while (m_order.size() > m_limit) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }

private:
    using Entry = std::pair<QString, Value>;
    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order;
    std::unordered_map<QString, typename std::list<Entry>::iterator> m_index;
};
