#include "Platform/Sim/MemoryUserDefaults.h"

#include "Base/Json.h"
#include "Base/Log.h"

MemoryUserDefaults::MemoryUserDefaults() = default;

std::optional<Json> MemoryUserDefaults::object(const QString& key) const
{
    return m_values.withLock([&](const std::map<QString, Json>& values) -> std::optional<Json> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
}

void MemoryUserDefaults::set(const QString& key, const Json& value)
{
    if (!JsonIO::isFinite(value)) {
        Log::app().error(QStringLiteral("用户设置未保存：%1 含有非有限的数值").arg(key));
        return;
    }
    m_values.withLock([&](std::map<QString, Json>& values) { values[key] = value; });
    changed();
}

void MemoryUserDefaults::remove(const QString& key)
{
    const bool removed = m_values.withLock([&](std::map<QString, Json>& values) { return values.erase(key) > 0; });
    if (removed) changed();
}

QStringList MemoryUserDefaults::keys() const
{
    return m_values.withLock([](const std::map<QString, Json>& values) {
        QStringList list;
        for (const auto& entry : values) list.append(entry.first);
        return list;
    });
}

Json MemoryUserDefaults::snapshot() const
{
    return m_values.withLock([](const std::map<QString, Json>& values) {
        Json document = Json::object();
        // The keys are unique already: appended directly, not looked up one by one (which grows
        // with the square of the table).
        auto& members = document.get_ref<Json::object_t&>();
        members.reserve(values.size());
        for (const auto& [key, value] : values) members.Container::emplace_back(key.toStdString(), value);
        return document;
    });
}

void MemoryUserDefaults::replaceAll(std::map<QString, Json> values) { m_values.write(std::move(values)); }
