#include "FileSearch/Index/DriveIdentity.h"

#include "FileSearch/Index/VolumePaths.h"
#include "Platform/FileSystemEvents.h"
#include "Platform/Volumes.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool identityLiesUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

std::optional<DriveIdentity> DriveIdentity::current(const QString& root)
{
    if (!VolumePaths::isOnVolume(root)) return std::nullopt;
    const Volumes& volumes = Volumes::current();
    const Volumes::Table table = volumes.mounted();
    const Volumes::Mount* mount = nullptr;
    for (const Volumes::Mount& m : table.mounts)
        if (identityLiesUnder(root, m.mountPoint) && (!mount || m.mountPoint.size() >= mount->mountPoint.size())) mount = &m;
    const std::optional<Volumes::Values> values = mount ? volumes.values(mount->mountPoint) : std::nullopt;

    DriveIdentity identity;
    if (values && !values->uuid.isEmpty()) {
        identity.volumeID = QStringLiteral("uuid:") + values->uuid;
    } else {
        const QString type = values ? values->type : mount ? mount->type : QString();
        QString name = values ? values->name : QString();
        if (name.isEmpty()) name = root.mid(root.lastIndexOf(QLatin1Char('/')) + 1);
        const QString capacity = values && values->totalCapacity > 0 ? QString::number(values->totalCapacity) : QString();
        const QString created = values && values->created ? QString::number(qint64(*values->created)) : QString();
        if (name.isEmpty() || (capacity.isEmpty() && created.isEmpty())) return std::nullopt;
        identity.volumeID = QStringLiteral("meta:") + type + QLatin1Char('|') + name + QLatin1Char('|') + capacity
                            + QLatin1Char('|') + created;
    }
    if (mount && root != mount->mountPoint && mount->mountPoint != QLatin1String("/"))
        identity.volumeID += root.mid(mount->mountPoint.size());

    struct stat st { };
    if (::stat(QFile::encodeName(root).constData(), &st) == 0)
        if (const auto uuid = FileSystemEvents::current().eventHistoryUUID(std::uint64_t(st.st_dev)))
            identity.fseventsUUID = uuid->toString(QUuid::WithoutBraces).toUpper();
    identity.bootUUID = currentBootUUID();
    return identity;
}

std::optional<QString> DriveIdentity::readBootUUID(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.read(256)).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> DriveIdentity::currentBootUUID()
{
    static const std::optional<QString> uuid = readBootUUID(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return uuid;
}

std::optional<std::uint64_t> DriveIdentity::resumableEventID(std::uint64_t saved, const std::optional<QString>& savedFSEventsUUID,
                                                             const std::optional<QString>& savedBootUUID,
                                                             std::uint64_t currentEventID) const
{
    if (saved == 0 || saved > currentEventID) return std::nullopt;
    if (savedFSEventsUUID) {
        if (fseventsUUID) return *savedFSEventsUUID == *fseventsUUID ? std::optional(saved) : std::nullopt;
    } else if (fseventsUUID) {
        return std::nullopt;
    }
    if (savedBootUUID && bootUUID && *savedBootUUID == *bootUUID) return saved;
    return std::nullopt;
}
