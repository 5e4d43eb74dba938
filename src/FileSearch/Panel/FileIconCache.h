#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <iterator>
#include <list>
#include <optional>

// Images by key with a limit on their number and on their total cost; storing beyond either limit
// first evicts the least recently used. Main thread.
class FileIconCache {
public:
    FileIconCache(int countLimit, std::int64_t totalCostLimit);

    std::optional<QImage> object(const QString& key);
    void setObject(const QString& key, QImage image, std::int64_t cost);
    void removeAllObjects();

    int count() const { return int(m_entries.size()); }
    std::int64_t totalCost() const { return m_totalCost; }
    int countLimit() const { return m_countLimit; }
    std::int64_t totalCostLimit() const { return m_totalCostLimit; }

private:
    struct Entry {
        QString key;
        QImage image;
        std::int64_t cost = 0;
    };
    void removeEntry(std::list<Entry>::iterator it);

    int m_countLimit;
    std::int64_t m_totalCostLimit;
    std::int64_t m_totalCost = 0;
    std::list<Entry> m_order;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_entries;
};
