#include "Platform/Sim/SimVolumes.h"

SimVolumes::SimVolumes()
{
    Values root;
    root.type = QStringLiteral("ext4");
    root.name = QStringLiteral("/");
    root.isRootFileSystem = true;
    mount(Mount{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), QStringLiteral("rw"), 1, 0x801}, root);
}

Volumes::Table SimVolumes::mounted() const
{
    return m_state.withLock([](const State& s) {
        Table t;
        if (!s.error.isEmpty())
            t.error = s.error;
        else
            t.mounts = s.mounts;
        return t;
    });
}

std::optional<Volumes::Values> SimVolumes::values(const QString& mountPoint) const
{
    return m_state.withLock([&](const State& s) -> std::optional<Values> {
        for (const Mount& m : s.mounts)
            if (m.mountPoint == mountPoint)
                return s.values.value(mountPoint, Values{0,
                                                         m.type,
                                                         {},
                                                         mountPoint.section(QLatin1Char('/'), -1),
                                                         {},
                                                         mountPoint == QLatin1String("/"),
                                                         true,
                                                         false});
        return std::nullopt;
    });
}

Volumes::Mount SimVolumes::mount(Mount m, std::optional<Values> values)
{
    m_state.withLock([&](State& s) {
        if (m.mountID == 0) m.mountID = s.nextID++;
        s.mounts.push_back(m);
        if (values) s.values.insert(m.mountPoint, *values);
    });
    m_observers.notify(Change::mounted, m);
    return m;
}

bool SimVolumes::unmount(const QString& mountPoint)
{
    const std::optional<Mount> gone = m_state.withLock([&](State& s) -> std::optional<Mount> {
        for (auto it = s.mounts.rbegin(); it != s.mounts.rend(); ++it) {
            if (it->mountPoint != mountPoint) continue;
            Mount m = *it;
            s.mounts.erase(std::next(it).base());
            return m;
        }
        return std::nullopt;
    });
    if (!gone) return false;
    m_observers.notify(Change::unmounted, *gone);
    return true;
}

void SimVolumes::setTable(std::vector<Mount> mounts, QString error)
{
    m_state.withLock([&](State& s) {
        s.mounts = std::move(mounts);
        s.error = std::move(error);
    });
}
