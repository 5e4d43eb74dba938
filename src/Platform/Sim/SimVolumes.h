#pragma once

#include "Base/Locked.h"
#include "Platform/Volumes.h"

#include <QHash>

// The simulated mount table: the script mounts and unmounts volumes (observers hear of it at once,
// on the scripting thread) and sets the values of each volume, or makes the table unreadable.
// Starts with the root file system mounted at "/".
class SimVolumes final : public Volumes {
public:
    SimVolumes();

    Table mounted() const override;
    std::optional<Values> values(const QString& mountPoint) const override;
    Subscription addObserver(Observer observer) override { return m_observers.add(std::move(observer)); }

    // Mounts `mount` (a new mount id when it has none) with these values; returns it as mounted.
    Mount mount(Mount mount, std::optional<Values> values = std::nullopt);
    // Unmounts what is mounted at `mountPoint` (the last mount there); false when nothing is.
    bool unmount(const QString& mountPoint);
    // Replaces the whole table without notices, or makes it unreadable (a non-empty error).
    void setTable(std::vector<Mount> mounts, QString error = {});

private:
    struct State {
        std::vector<Mount> mounts;
        QHash<QString, Values> values;
        QString error;
        int nextID = 100;
    };
    Locked<State> m_state;
    ObserverList<Change, const Mount&> m_observers;
};
