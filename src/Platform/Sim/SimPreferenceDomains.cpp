#include "Platform/Sim/SimPreferenceDomains.h"

#include "Base/Json.h"
#include "Platform/Sim/SimPermissions.h"

struct SimPreferenceDomains::Domain {
    std::map<QString, Json> stored;
    // Local changes: a value, or nothing for a removal.
    std::map<QString, std::optional<Json>> local;
    int synchronizations = 0;
};

SimPreferenceDomains::SimPreferenceDomains(const SimPermissions& permissions, std::unique_ptr<Storage> storage)
    : m_permissions(permissions), m_storage(std::move(storage))
{
}

SimPreferenceDomains::~SimPreferenceDomains() = default;

SimPreferenceDomains::Domain& SimPreferenceDomains::domainLocked(const QString& name) const
{
    auto& slot = m_domains[name];
    if (!slot) {
        slot = std::make_unique<Domain>();
        if (m_storage) slot->stored = m_storage->load(name);
    }
    return *slot;
}

std::optional<Json> SimPreferenceDomains::value(const QString& domain, const QString& key) const
{
    std::lock_guard guard(m_mutex);
    const Domain& d = domainLocked(domain);
    if (auto it = d.local.find(key); it != d.local.end()) return it->second;
    if (auto it = d.stored.find(key); it != d.stored.end()) return it->second;
    return std::nullopt;
}

void SimPreferenceDomains::setValue(const QString& domain, const QString& key, const std::optional<Json>& value)
{
    std::lock_guard guard(m_mutex);
    domainLocked(domain).local[key] = value;
}

bool SimPreferenceDomains::canStore(const QString& domain) const
{
    std::lock_guard guard(m_mutex);
    return !m_unstorable.count(domain);
}

void SimPreferenceDomains::setUnstorable(const QString& domain)
{
    std::lock_guard guard(m_mutex);
    m_unstorable.insert(domain);
}

bool SimPreferenceDomains::allowedToStore(const QString& domain) const
{
    {
        std::lock_guard guard(m_mutex);
        if (m_unstorable.count(domain)) return false;
    }
    if (domain != QLatin1String("com.apple.universalaccess")) return true;
    const SimPermissions::State s = m_permissions.state();
    if (s.preflightAnswer) return *s.preflightAnswer == 0;
    return s.fullDiskAccess;
}

bool SimPreferenceDomains::synchronize(const QString& domain)
{
    const bool allowed = allowedToStore(domain);
    bool changed = false;
    std::function<void(const QString&)> observer;
    {
        std::lock_guard guard(m_mutex);
        Domain& d = domainLocked(domain);
        ++d.synchronizations;
        if (!allowed) return false;
        if (d.local.empty()) return true;
        std::map<QString, Json> next = d.stored;
        for (const auto& [key, value] : d.local) {
            if (value)
                next[key] = *value;
            else
                next.erase(key);
        }
        if (m_storage && !m_storage->save(domain, next)) return false;
        changed = next != d.stored;
        d.stored = std::move(next);
        d.local.clear();
        observer = m_storedObserver;
    }
    if (changed && observer) observer(domain);
    return true;
}

void SimPreferenceDomains::synchronizeForApplication(const QString& domain)
{
    std::lock_guard guard(m_mutex);
    domainLocked(domain).local.clear();
}

bool SimPreferenceDomains::canOpenSuite(const QString& domain) const
{
    std::lock_guard guard(m_mutex);
    return !m_suiteFails.contains(domain);
}

std::optional<Json> SimPreferenceDomains::stored(const QString& domain, const QString& key) const
{
    std::lock_guard guard(m_mutex);
    const Domain& d = domainLocked(domain);
    if (auto it = d.stored.find(key); it != d.stored.end()) return it->second;
    return std::nullopt;
}

void SimPreferenceDomains::setStored(const QString& domain, const QString& key, const std::optional<Json>& value)
{
    std::function<void(const QString&)> observer;
    {
        std::lock_guard guard(m_mutex);
        Domain& d = domainLocked(domain);
        std::map<QString, Json> next = d.stored;
        if (value)
            next[key] = *value;
        else
            next.erase(key);
        if (m_storage) m_storage->save(domain, next);
        d.stored = std::move(next);
        observer = m_storedObserver;
    }
    if (observer) observer(domain);
}

void SimPreferenceDomains::setSuiteFails(const QString& domain, bool fails)
{
    std::lock_guard guard(m_mutex);
    if (fails)
        m_suiteFails.insert(domain);
    else
        m_suiteFails.remove(domain);
}

int SimPreferenceDomains::synchronizations(const QString& domain) const
{
    std::lock_guard guard(m_mutex);
    return domainLocked(domain).synchronizations;
}

void SimPreferenceDomains::setStoredObserver(std::function<void(const QString&)> observer)
{
    std::lock_guard guard(m_mutex);
    m_storedObserver = std::move(observer);
}
