#pragma once

#include "Base/Locked.h"

#include <QString>
#include <QVariant>

#include <map>
#include <optional>
#include <set>

// The system's preference domains (another program's settings by domain and key): synchronise a
// domain, read a key, write a key. Linux has no counterpart, so every host keeps them in memory as
// the simulated desktop does; writes to a domain that the system guards (the accessibility
// domain without Full Disk Access) are refused. One per host: Host::current().service<PreferenceDomains>().
class PreferenceDomains {
public:
    PreferenceDomains();

    // Re-reads the domain from where the system keeps it (nothing to do in memory).
    void synchronize(const QString& domain);
    std::optional<QVariant> value(const QString& domain, const QString& key) const;
    // Whether the value was written.
    bool setValue(const QString& domain, const QString& key, const QVariant& value);
    void removeValue(const QString& domain, const QString& key);

    // Script: refuse (or allow again) every write to `domain`.
    void setWritesRefused(const QString& domain, bool refused);
    int synchronizations(const QString& domain) const;

private:
    struct State {
        std::map<std::pair<QString, QString>, QVariant> values;
        std::set<QString> refused;
        std::map<QString, int> synchronizations;
    };
    Locked<State> m_state;
};
