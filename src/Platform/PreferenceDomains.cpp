#include "Platform/PreferenceDomains.h"

PreferenceDomains::PreferenceDomains()
{
    // Writing the accessibility domain needs Full Disk Access, which the program does not hold.
    setWritesRefused(QStringLiteral("com.apple.universalaccess"), true);
}

void PreferenceDomains::synchronize(const QString& domain)
{
    m_state.withLock([&](State& s) { ++s.synchronizations[domain]; });
}

std::optional<QVariant> PreferenceDomains::value(const QString& domain, const QString& key) const
{
    return m_state.withLock([&](const State& s) -> std::optional<QVariant> {
        const auto it = s.values.find({domain, key});
        if (it == s.values.end()) return std::nullopt;
        return it->second;
    });
}

bool PreferenceDomains::setValue(const QString& domain, const QString& key, const QVariant& value)
{
    return m_state.withLock([&](State& s) {
        if (s.refused.count(domain)) return false;
        s.values[{domain, key}] = value;
        return true;
    });
}

void PreferenceDomains::removeValue(const QString& domain, const QString& key)
{
    m_state.withLock([&](State& s) { s.values.erase({domain, key}); });
}

void PreferenceDomains::setWritesRefused(const QString& domain, bool refused)
{
    m_state.withLock([&](State& s) {
        if (refused)
            s.refused.insert(domain);
        else
            s.refused.erase(domain);
    });
}

int PreferenceDomains::synchronizations(const QString& domain) const
{
    return m_state.withLock([&](const State& s) {
        const auto it = s.synchronizations.find(domain);
        return it == s.synchronizations.end() ? 0 : it->second;
    });
}
