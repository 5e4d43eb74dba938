#include "FileSearch/Index/FileIndex.h"

#include "Base/ConcurrentQueue.h"

#include <QDir>

#include <algorithm>
#include <chrono>

namespace {

bool networkLiesUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The folder of a location's subpath on a mounted share; none when the subpath leaves the volume.
std::optional<QString> sharePath(const QString& volume, const QString& subpath)
{
    const QString standardised = QDir::cleanPath(volume + subpath);
    if (!networkLiesUnder(standardised, volume)) return std::nullopt;
    return standardised;
}

}  // namespace

void FileIndex::scheduleNetworkPoll()
{
    const std::uint64_t token = ++m_networkPollToken;
    std::weak_ptr<FileIndex> weak = weak_from_this();
    m_networkPoll = m_scheduler.scheduleWithLeeway(std::chrono::seconds(300), std::chrono::seconds(30), [weak, token] {
        MainQueue::async([weak, token] {
            auto self = weak.lock();
            if (!self || self->m_networkPollToken != token || !self->m_networkPoll) return;
            self->scheduleNetworkPoll();
            self->pollNetworkLocations(false);
        });
    });
}

void FileIndex::pollNetworkLocations(bool forceRefresh)
{
    if (!m_started || m_asleep || m_screenAsleep || m_screenLocked) return;
    std::vector<FileSearchLocation> network;
    for (const FileSearchLocation& l : m_indexedLocations)
        if (l.share) network.push_back(l);
    std::vector<SearchVolume> volumes;
    if (!network.empty()) {
        if (!m_networkPoll) scheduleNetworkPoll();
        volumes = m_options.mountedVolumes();
    } else {
        if (m_networkPoll) m_scheduler.cancel(*m_networkPoll);
        m_networkPoll.reset();
        ++m_networkPollToken;
    }

    std::vector<Route> routes;
    std::map<QUuid, QString> mounts;
    for (const FileSearchLocation& l : network) {
        QStringList accepted;
        for (const SearchVolume& v : volumes) {
            if (!v.server || !v.share || *v.server != l.share->server || *v.share != l.share->name) continue;
            if (const auto path = sharePath(v.path, l.share->subpath)) accepted << *path;
        }
        accepted.sort();
        std::optional<QString> mount;
        if (accepted.contains(l.path))
            mount = l.path;
        else if (!accepted.isEmpty())
            mount = accepted.first();
        routes.push_back({l, mount});
        if (mount) mounts[l.id] = *mount;
    }

    for (auto& [id, flag] : m_networkJobs) {
        const auto recorded = m_networkPaths.constFind(id);
        const auto now = mounts.find(id);
        const bool same = recorded != m_networkPaths.cend() && now != mounts.end() && *recorded == now->second;
        if (!same) flag->write(true);
    }

    std::map<QUuid, FileSearchLocationStatus> statuses;
    for (const auto& entry : m_locationStatuses.value()) {
        const QUuid& id = entry.first;
        if (std::any_of(m_indexedLocations.begin(), m_indexedLocations.end(),
                        [&](const FileSearchLocation& l) { return l.id == id; }))
            statuses[id] = entry.second;
    }
    for (const FileSearchLocation& l : network) {
        const auto mount = mounts.find(l.id);
        if (mount == mounts.end())
            statuses[l.id] = FileSearchLocationStatus::offline;
        else if (m_networkPaths.value(l.id) != mount->second || !m_networkPaths.contains(l.id))
            statuses[l.id] = FileSearchLocationStatus::indexing;
    }
    m_networkPaths.clear();
    for (const auto& [id, path] : mounts) m_networkPaths.insert(id, path);
    if (statuses != m_locationStatuses.value()) m_locationStatuses = statuses;

    const bool removed = m_searchable.withLock([&](SearchSnapshot& s) {
        s.routes = routes;
        bool any = false;
        for (auto it = s.network.begin(); it != s.network.end();) {
            const auto mount = mounts.find(it->first);
            if (mount == mounts.end() || mount->second != it->second.root) {
                it = s.network.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        s.failedShares.removeIf([&](const QUuid& id) { return !mounts.count(id); });
        return any;
    });
    if (removed) m_queue->async([this] { publishCount(); });

    for (const Route& r : routes)
        if (r.mounted && !m_networkJobs.count(r.location.id)) startNetworkScan(r.location.id, *r.mounted, forceRefresh);
}

void FileIndex::startNetworkScan(const QUuid& id, const QString& path, bool forceRefresh)
{
    auto flag = std::make_shared<Locked<bool>>(false);
    m_networkJobs[id] = flag;
    auto statuses = m_locationStatuses.value();
    if (statuses[id] != FileSearchLocationStatus::ready) {
        statuses[id] = FileSearchLocationStatus::indexing;
        if (statuses != m_locationStatuses.value()) m_locationStatuses = statuses;
    }
    std::optional<NetworkSearchSnapshot> previous;
    if (!forceRefresh)
        previous = m_searchable.withLock([&](const SearchSnapshot& s) -> std::optional<NetworkSearchSnapshot> {
            const auto it = s.network.find(id);
            if (it == s.network.end()) return std::nullopt;
            return it->second;
        });
    std::weak_ptr<FileIndex> weak = weak_from_this();
    m_networkQueue->async([weak, id, path, flag, previous = std::move(previous)] {
        auto result = NetworkSearchSnapshot::read(path, previous, [flag] { return flag->read(); });
        MainQueue::async([weak, id, path, flag, result = std::move(result)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // Only this read's own entry leaves: a newer read of the location may have replaced it.
            if (auto it = self->m_networkJobs.find(id); it != self->m_networkJobs.end() && it->second == flag)
                self->m_networkJobs.erase(it);
            if (!self->m_started) return;
            const bool cancelled = flag->read();
            if (!cancelled && self->m_networkPaths.contains(id) && self->m_networkPaths.value(id) == path) {
                auto statuses = self->m_locationStatuses.value();
                statuses[id] = result ? FileSearchLocationStatus::ready : FileSearchLocationStatus::offline;
                if (statuses != self->m_locationStatuses.value()) self->m_locationStatuses = statuses;
                self->m_searchable.withLock([&](SearchSnapshot& s) {
                    if (result) {
                        s.network[id] = std::move(*result);
                        s.failedShares.remove(id);
                    } else {
                        s.network.erase(id);
                        s.failedShares.insert(id);
                    }
                });
                self->m_queue->async([index = self.get(), weak] {
                    if (!weak.expired()) index->publishCount();
                });
                return;
            }
            if (self->m_asleep || self->m_screenAsleep || self->m_screenLocked) return;
            if (self->m_networkPaths.contains(id) && !self->m_networkJobs.count(id))
                self->startNetworkScan(id, self->m_networkPaths.value(id), false);
        });
    });
}
