#include "Platform/Pasteboard.h"

#include <algorithm>

const QString Pasteboard::generalName = QStringLiteral("Apple CFPasteboard general");

bool PasteboardItem::setData(const QByteArray& data, const QString& type)
{
    if (type.isEmpty() || data.isNull()) return false;
    for (auto& [existing, bytes] : m_representations) {
        if (existing == type) {
            bytes = data;
            return true;
        }
    }
    m_representations.emplace_back(type, data);
    return true;
}

bool PasteboardItem::setString(const QString& string, const QString& type)
{
    QByteArray bytes = string.toUtf8();
    if (bytes.isNull()) bytes = QByteArray("");
    return setData(bytes, type);
}

QStringList PasteboardItem::types() const
{
    QStringList out;
    for (const auto& entry : m_representations) out.append(entry.first);
    return out;
}

std::optional<QByteArray> PasteboardItem::data(const QString& type) const
{
    for (const auto& [existing, bytes] : m_representations)
        if (existing == type) return bytes;
    return std::nullopt;
}

std::optional<QString> PasteboardItem::string(const QString& type) const
{
    const auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

Pasteboard::~Pasteboard() = default;

std::optional<QByteArray> Pasteboard::data(const QString& type) const
{
    const auto all = items();
    if (all.empty()) return std::nullopt;
    return all.front().data(type);
}

std::optional<QString> Pasteboard::string(const QString& type) const
{
    const auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::vector<QUrl> Pasteboard::fileURLs() const
{
    std::vector<QUrl> out;
    for (const auto& item : items()) {
        const auto text = item.string(PasteboardType::fileURL);
        if (!text) continue;
        const QUrl url(*text);
        if (url.isValid() && url.isLocalFile()) out.push_back(url);
    }
    return out;
}

MemoryPasteboard::MemoryPasteboard(QString name) : m_name(std::move(name)) {}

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
    std::lock_guard guard(m_mutex);
    if (m_failsWrites) return std::nullopt;
    m_items = items;
    ++m_writes;
    return ++m_changeCount;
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
