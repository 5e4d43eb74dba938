#pragma once

#include "Base/JsonFwd.h"
#include "Platform/PreferenceDomains.h"

#include <QSet>

#include <map>
#include <set>
#include <memory>
#include <mutex>

class SimPermissions;

// The simulated system's preference domains. What is stored lives in memory, or in a storage the
// host gives (the Linux host keeps each domain in a file of its own). The domain of the
// accessibility preferences is protected as on a Mac: storing into it needs Full Disk Access, as
// the world's permission state says, and a refused synchronisation stores nothing.
// Where stored domains live beyond memory. load() is asked once per domain, before its first use.
// (A class of its own, SimPreferenceDomains::Storage, so that a world's options name it without
// this header.)
class SimPreferenceStorage {
public:
    virtual ~SimPreferenceStorage() = default;
    virtual std::map<QString, Json> load(const QString& domain) = 0;
    virtual bool save(const QString& domain, const std::map<QString, Json>& values) = 0;
};

class SimPreferenceDomains final : public PreferenceDomains {
public:
    using Storage = SimPreferenceStorage;

    explicit SimPreferenceDomains(const SimPermissions& permissions, std::unique_ptr<Storage> storage = nullptr);
    ~SimPreferenceDomains() override;

    std::optional<Json> value(const QString& domain, const QString& key) const override;
    void setValue(const QString& domain, const QString& key, const std::optional<Json>& value) override;
    bool synchronize(const QString& domain) override;
    void synchronizeForApplication(const QString& domain) override;
    bool canOpenSuite(const QString& domain) const override;
    bool canStore(const QString& domain) const override;

    // --- Scripting the simulated world (as System Settings and the system itself would) ---

    // The stored value, without the program's local changes.
    std::optional<Json> stored(const QString& domain, const QString& key) const;
    // Stores a value (or removes it) directly.
    void setStored(const QString& domain, const QString& key, const std::optional<Json>& value);
    // Whether opening the domain as a suite fails.
    void setSuiteFails(const QString& domain, bool fails);
    // A domain the program may read but never store into (a system setting the platform has no
    // counterpart of that the program may keep changed).
    void setUnstorable(const QString& domain);
    // How often the program synchronised the domain for the current user (stored or not).
    int synchronizations(const QString& domain) const;
    // Called after the stored values of a domain changed (through a synchronisation or the script),
    // outside the lock.
    void setStoredObserver(std::function<void(const QString& domain)> observer);

    struct Domain;

private:
    Domain& domainLocked(const QString& name) const;
    bool allowedToStore(const QString& domain) const;

    const SimPermissions& m_permissions;
    std::unique_ptr<Storage> m_storage;
    std::set<QString> m_unstorable;  // under m_mutex
    mutable std::mutex m_mutex;
    mutable std::map<QString, std::unique_ptr<Domain>> m_domains;
    QSet<QString> m_suiteFails;
    std::function<void(const QString&)> m_storedObserver;
};
