#include "Platform/PasteboardItem.h"

#include <algorithm>
#include <utility>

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

PasteboardDataProvider::~PasteboardDataProvider() = default;

bool PasteboardItem::promise(const QString& type, std::shared_ptr<PasteboardDataProvider> provider)
{
    if (type.isEmpty() || !provider) return false;
    for (auto& [existing, current] : m_promises) {
        if (existing == type) {
            current = std::move(provider);
            return true;
        }
    }
    m_promises.emplace_back(type, std::move(provider));
    return true;
}

bool PasteboardItem::isPromised(const QString& type) const
{
    for (const auto& entry : m_representations)
        if (entry.first == type) return false;
    return std::any_of(m_promises.begin(), m_promises.end(), [&](const auto& entry) { return entry.first == type; });
}

std::shared_ptr<PasteboardDataProvider> PasteboardItem::provider(const QString& type) const
{
    if (!isPromised(type)) return nullptr;
    for (const auto& entry : m_promises)
        if (entry.first == type) return entry.second;
    return nullptr;
}

std::vector<std::shared_ptr<PasteboardDataProvider>> PasteboardItem::providers() const
{
    std::vector<std::shared_ptr<PasteboardDataProvider>> out;
    for (const auto& entry : m_promises)
        if (std::find(out.begin(), out.end(), entry.second) == out.end()) out.push_back(entry.second);
    return out;
}

QStringList PasteboardItem::types() const
{
    QStringList out;
    for (const auto& entry : m_representations) out.append(entry.first);
    for (const auto& entry : m_promises)
        if (!out.contains(entry.first)) out.append(entry.first);
    return out;
}

std::optional<QByteArray> PasteboardItem::data(const QString& type) const
{
    for (const auto& [existing, bytes] : m_representations)
        if (existing == type) return bytes;
    for (const auto& [existing, provider] : m_promises)
        if (existing == type) return provider->provideData(type);
    return std::nullopt;
}

std::optional<QString> PasteboardItem::string(const QString& type) const
{
    const auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}
