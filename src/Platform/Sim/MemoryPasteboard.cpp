#include "Platform/Sim/MemoryPasteboard.h"

#include <algorithm>
#include <utility>

MemoryPasteboard::MemoryPasteboard(QString name) : m_name(std::move(name)) { }

std::int64_t MemoryPasteboard::changeCount() const
{
    std::lock_guard guard(m_mutex);
    return m_changeCount;
}

QStringList MemoryPasteboard::types() const
{
    std::lock_guard guard(m_mutex);
    ++m_reads;
    QStringList out;
    for (const auto& item : m_items)
        for (const auto& type : item.types())
            if (!out.contains(type)) out.append(type);
    return out;
}

std::vector<PasteboardItem> MemoryPasteboard::items() const
{
    std::lock_guard guard(m_mutex);
    ++m_reads;
    return m_items;
}

std::optional<std::int64_t> MemoryPasteboard::write(const std::vector<PasteboardItem>& items)
{
    std::vector<PasteboardItem> replaced;
    std::int64_t count = 0;
    {
        std::lock_guard guard(m_mutex);
        if (m_failsWrites) return std::nullopt;
        replaced = std::exchange(m_items, items);
        ++m_writes;
        count = ++m_changeCount;
    }
    // Providers of the replaced contents hear it, outside the lock (they may read the pasteboard).
    std::vector<std::shared_ptr<PasteboardDataProvider>> kept;
    for (const PasteboardItem& item : items)
        for (const auto& provider : item.providers()) kept.push_back(provider);
    for (const PasteboardItem& item : replaced)
        for (const auto& provider : item.providers())
            if (std::find(kept.begin(), kept.end(), provider) == kept.end()) provider->pasteboardFinished();
    return count;
}

void MemoryPasteboard::setFailsWrites(bool fails)
{
    std::lock_guard guard(m_mutex);
    m_failsWrites = fails;
}

int MemoryPasteboard::writeCount() const
{
    std::lock_guard guard(m_mutex);
    return m_writes;
}

int MemoryPasteboard::readCount() const
{
    std::lock_guard guard(m_mutex);
    return m_reads;
}
