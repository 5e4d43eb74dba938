#pragma once

#include "Base/Locked.h"
#include "Base/Published.h"
#include "Shared/Config/AppConfig.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class UserDefaults;

// Holds the configuration, keeps it in the user defaults under "config.v1" and publishes it.
//
// Main thread only, except `snapshot()`, which other threads read. Every assignment notifies the
// subscribers with the new value (before anything else happens, also when the value is equal);
// an assignment of an unequal value then replaces the snapshot and stores the whole document at
// once. Loading never writes: a document that was repaired while reading stays stored as it was
// until the first change.
class ConfigStore {
public:
    static inline const QString key = QStringLiteral("config.v1");

    // Loads the configuration from `defaults`, which must outlive the store.
    explicit ConfigStore(UserDefaults& defaults);
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // The store of the process, on the host's user defaults; made on first use and never released.
    static ConfigStore& shared();

    const AppConfig& config() const { return m_config.value(); }
    // One assignment of the whole value.
    void setConfig(AppConfig config);
    // One assignment of a changed copy of the current value (for a nested field).
    void editConfig(const std::function<void(AppConfig&)>& change);

    // Called with every assigned value, and at once with the current one.
    [[nodiscard]] Published<AppConfig>::Subscription subscribe(Published<AppConfig>::Handler handler);

    // Whether assignments are stored in the user defaults (they are published either way).
    void setSaving(bool saving) { m_saving = saving; }

    // The cell other threads read the configuration from; copies share the cell.
    Locked<AppConfig> snapshot() const { return m_snapshot; }

private:
    void save();

    Locked<AppConfig> m_snapshot;
    Published<AppConfig> m_config;
    UserDefaults& m_defaults;
    quint64 m_assignments = 0;
    bool m_saving = true;
};
