#include "Platform/Linux/LinuxVolumes.h"

#include "Base/Log.h"
#include "Base/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// A mount table larger than this is not the kernel's.
constexpr qint64 maxMountTableBytes = 16 << 20;

// Reads a whole file from an open descriptor, from its start, up to the bound.
std::optional<QByteArray> readMountTable(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) < 0) return std::nullopt;
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, n);
        if (text.size() > maxMountTableBytes) return std::nullopt;
    }
    return text;
}

Volumes::Table tableFrom(const std::optional<QByteArray>& text, const QString& path)
{
    Volumes::Table table;
    if (!text) {
        table.error = QStringLiteral("无法读取挂载表 %1").arg(path);
        return table;
    }
    int skipped = 0;
    table.mounts = Volumes::parseMountInfo(*text, &skipped);
    if (skipped > 0) Log::app().error(QStringLiteral("挂载表 %1 中有 %2 行无法解析，已跳过").arg(path).arg(skipped));
    if (table.mounts.empty()) table.error = QStringLiteral("挂载表 %1 是空的").arg(path);
    return table;
}

// The user-space shares of the desktop: each share folder of its file system is a volume.
void addUserSpaceShares(Volumes::Table& table)
{
    std::vector<Volumes::Mount> shares;
    for (const Volumes::Mount& m : table.mounts) {
        if (!Volumes::isUserSpaceMounter(m.type)) continue;
        const QStringList names = QDir(m.mountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            if (!Volumes::userSpaceShare(name)) continue;
            Volumes::Mount share = m;
            share.mountPoint = m.mountPoint + QLatin1Char('/') + name;
            share.source = name;
            shares.push_back(std::move(share));
        }
    }
    table.mounts.insert(table.mounts.end(), shares.begin(), shares.end());
}

// The name of a udev link with its "\xNN" escapes decoded ("My\x20Disk").
QString udevName(const QString& link)
{
    QByteArray bytes = QFile::encodeName(link);
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            bool ok = false;
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

// The name of the link in `folder` that resolves to `device`, if any.
QString linkTo(const QString& folder, const QString& device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty()) return {};
    const QDir dir(folder);
    for (const QFileInfo& link : dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (link.canonicalFilePath() == target) return udevName(link.fileName());
    }
    return {};
}

bool isPseudoFileSystem(const Volumes::Mount& m)
{
    static const QSet<QString> pseudo{
        QStringLiteral("proc"),        QStringLiteral("sysfs"),    QStringLiteral("cgroup"),     QStringLiteral("cgroup2"),
        QStringLiteral("devtmpfs"),    QStringLiteral("devpts"),   QStringLiteral("securityfs"), QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),     QStringLiteral("pstore"),   QStringLiteral("bpf"),        QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"),   QStringLiteral("configfs"), QStringLiteral("fusectl"),    QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"), QStringLiteral("nsfs"),       QStringLiteral("rpc_pipefs"),
        QStringLiteral("selinuxfs"),
    };
    if (pseudo.contains(m.type)) return true;
    auto under = [&](const char* folder) {
        const QLatin1String f(folder);
        return m.mountPoint == f || m.mountPoint.startsWith(f + QLatin1Char('/'));
    };
    if (m.type == QLatin1String("tmpfs") && (under("/run") || under("/dev") || under("/sys") || under("/proc"))) return true;
    // The layered roots of containers; a system whose own root is one still shows it.
    if (m.type == QLatin1String("overlay") && m.mountPoint != QLatin1String("/")) return true;
    return false;
}

bool isImageMounter(const QString& type)
{
    static const QSet<QString> images{QStringLiteral("fuse.squashfuse"), QStringLiteral("fuse.fuse2fs"),
                                      QStringLiteral("fuse.archivemount"), QStringLiteral("fuse.fuseiso")};
    return images.contains(type);
}

std::map<int, Volumes::Mount> byID(const std::vector<Volumes::Mount>& mounts)
{
    std::map<int, Volumes::Mount> out;
    for (const Volumes::Mount& m : mounts) out.emplace(m.mountID, m);
    return out;
}

}  // namespace

// The thread that waits for the kernel's word that the mount table changed (POLLPRI on the open
// table), reads it again and reports the difference by mount id on the main thread.
struct LinuxVolumes::Watch {
    int table = -1;
    int stop = -1;
    std::thread thread;

    ~Watch()
    {
        if (stop >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stop, &one, sizeof one);
        }
        if (thread.joinable()) thread.join();
        if (table >= 0) ::close(table);
        if (stop >= 0) ::close(stop);
    }
};

LinuxVolumes::LinuxVolumes(Options options)
    : m_options(std::move(options)), m_observers(std::make_shared<ObserverList<Change, const Mount&>>())
{
}

LinuxVolumes::LinuxVolumes() : LinuxVolumes(Options{}) { }

LinuxVolumes::~LinuxVolumes() = default;

Volumes::Table LinuxVolumes::mounted() const
{
    const QByteArray native = QFile::encodeName(m_options.mountInfo);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    std::optional<QByteArray> text;
    if (fd >= 0) {
        text = readMountTable(fd);
        ::close(fd);
    }
    Table table = tableFrom(text, m_options.mountInfo);
    if (table.isReadable()) addUserSpaceShares(table);
    return table;
}

std::optional<Volumes::Values> LinuxVolumes::values(const QString& mountPoint) const
{
    const Table table = mounted();
    const Mount* found = nullptr;
    for (const Mount& m : table.mounts)
        if (m.mountPoint == mountPoint) found = &m;  // the last mount at a place is the one seen
    if (!found) return std::nullopt;

    Values v;
    v.type = found->type;
    const QByteArray native = QFile::encodeName(mountPoint);
    struct statfs info { };
    if (::statfs(native.constData(), &info) == 0) v.totalCapacity = std::int64_t(info.f_blocks) * std::int64_t(info.f_frsize);
    if (found->source.startsWith(QLatin1Char('/'))) {
        v.uuid = linkTo(m_options.diskByUUID, found->source);
        v.name = linkTo(m_options.diskByLabel, found->source);
    }
    if (v.name.isEmpty()) v.name = mountPoint == QLatin1String("/") ? mountPoint : QFileInfo(mountPoint).fileName();
    struct statx birth { };
    // The root of a file system in memory is born when it is mounted: that is no creation date of
    // the volume's data.
    const bool inMemory = found->type == QLatin1String("tmpfs") || found->type == QLatin1String("ramfs");
    if (!inMemory && ::statx(AT_FDCWD, native.constData(), AT_STATX_DONT_SYNC, STATX_BTIME, &birth) == 0
        && (birth.stx_mask & STATX_BTIME))
        v.created = double(birth.stx_btime.tv_sec) + double(birth.stx_btime.tv_nsec) / 1e9;
    v.isRootFileSystem = mountPoint == QLatin1String("/");
    v.isBrowsable = !found->options.split(QLatin1Char(',')).contains(QStringLiteral("x-gvfs-hide"))
                    && !isPseudoFileSystem(*found);
    static const QRegularExpression loop(QStringLiteral("^/.*/(loop[0-9]+)$"));
    if (const auto match = loop.match(found->source); match.hasMatch())
        v.isDiskImage = QFileInfo::exists(m_options.sysfs + QStringLiteral("/block/") + match.captured(1)
                                          + QStringLiteral("/loop/backing_file"));
    v.isDiskImage = v.isDiskImage || isImageMounter(found->type);
    return v;
}

Subscription LinuxVolumes::addObserver(Observer observer)
{
    Subscription subscription = m_observers->add(std::move(observer));
    std::lock_guard guard(m_watchMutex);
    if (m_watch) return subscription;

    auto watch = std::make_unique<Watch>();
    watch->table = ::open(QFile::encodeName(m_options.mountInfo).constData(), O_RDONLY | O_CLOEXEC);
    watch->stop = ::eventfd(0, EFD_CLOEXEC);
    if (watch->table < 0 || watch->stop < 0) {
        Log::app().error(QStringLiteral("无法监视挂载表 %1：挂载和卸载不会被报告").arg(m_options.mountInfo));
        m_watch = std::move(watch);
        return subscription;
    }
    const int tableFD = watch->table;
    const int stopFD = watch->stop;
    const QString path = m_options.mountInfo;
    std::weak_ptr<ObserverList<Change, const Mount&>> observers = m_observers;
    std::map<int, Mount> known;
    if (const Table first = tableFrom(readMountTable(tableFD), path); first.isReadable()) known = byID(first.mounts);
    watch->thread = std::thread([tableFD, stopFD, path, observers, known]() mutable {
        pthread_setname_np(pthread_self(), "Tovrane.Mounts");
        for (;;) {
            pollfd fds[2] = {{tableFD, POLLPRI | POLLERR, 0}, {stopFD, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & (POLLPRI | POLLERR))) continue;
            const Table now = tableFrom(readMountTable(tableFD), path);
            if (!now.isReadable()) continue;
            std::map<int, Mount> current = byID(now.mounts);
            std::vector<std::pair<Change, Mount>> changes;
            for (const auto& [id, m] : known)
                if (!current.contains(id)) changes.emplace_back(Change::unmounted, m);
            for (const auto& [id, m] : current)
                if (!known.contains(id)) changes.emplace_back(Change::mounted, m);
            known = std::move(current);
            for (auto& [change, m] : changes) {
                MainQueue::async([observers, change = change, m = m] {
                    if (const auto list = observers.lock()) list->notify(change, m);
                });
            }
        }
    });
    m_watch = std::move(watch);
    return subscription;
}
