#include "FileSearch/Query/SearchVolume.h"

#include "Base/Log.h"
#include "Platform/Volumes.h"

#include <QUrl>

#include <atomic>

SearchVolume::SearchVolume(QString mountPoint, bool local, const std::optional<QString>& smbSource)
    : path(std::move(mountPoint)), isLocal(local)
{
    if (!smbSource) return;
    // Tolerant: a share name may hold a space as Linux shows it, not only percent-encoded.
    const QUrl url(QStringLiteral("smb:") + *smbSource, QUrl::TolerantMode);
    if (!url.isValid()) return;
    const QString host = url.host(QUrl::FullyDecoded);
    if (!host.isEmpty()) server = host.toLower();
    for (const QString& component : url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        share = component.toLower();
        break;
    }
}

std::optional<std::vector<SearchVolume>> SearchVolume::readMounted()
{
    const Volumes::Table table = Volumes::current().mounted();
    if (!table.isReadable()) return std::nullopt;
    std::vector<SearchVolume> volumes;
    volumes.reserve(table.mounts.size());
    for (const Volumes::Mount& m : table.mounts) {
        if (Volumes::isKernelSMB(m.type)) {
            volumes.emplace_back(m.mountPoint, false, m.source);
            continue;
        }
        if (Volumes::isUserSpaceMounter(m.type) && m.mountPoint.endsWith(QLatin1Char('/') + m.source)) {
            if (const auto share = Volumes::userSpaceShare(m.source)) {
                SearchVolume v(m.mountPoint, false, std::nullopt);
                v.server = share->server;
                v.share = share->share;
                volumes.push_back(std::move(v));
                continue;
            }
        }
        volumes.emplace_back(m.mountPoint, Volumes::isLocalType(m.type), std::nullopt);
    }
    return volumes;
}

std::vector<SearchVolume> SearchVolume::mounted()
{
    if (auto volumes = readMounted()) return std::move(*volumes);
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) Log::app().error(QStringLiteral("无法读取挂载表：外接驱动器和网络共享暂不可见"));
    return {};
}
