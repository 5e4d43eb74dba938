#include "Base/AtomicFile.h"

#include "Base/WriteAll.h"

#include <QDir>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

Result failure(const QString& step, int err)
{
    return Result{false, step + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err))};
}

// The temporary files this process is writing now, and the targets whose folder was already
// cleared of temporaries that an earlier run left behind.
struct Temporaries {
    std::mutex mutex;
    std::set<QByteArray> live;
    std::set<QByteArray> cleared;
};

Temporaries& temporaries()
{
    static Temporaries t;
    return t;
}

// Whether `name` is a temporary file of ours for the target named `target`: ".<target>.XXXXXX".
bool isTemporaryName(const QByteArray& name, const QByteArray& target)
{
    const QByteArray prefix = "." + target + ".";
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix)) return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Removes, once per target and process, the temporary files a killed writer left beside it
// (never one this process is writing now).
void clearStaleTemporaries(const QByteArray& folder, const QByteArray& target)
{
    Temporaries& t = temporaries();
    const QByteArray key = folder + "/" + target;
    {
        std::lock_guard guard(t.mutex);
        if (!t.cleared.insert(key).second) return;
    }
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryName(name, target)) stale.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    std::lock_guard guard(t.mutex);
    for (const QByteArray& path : stale)
        if (!t.live.count(path)) ::unlink(path.constData());
}

}  // namespace

Result write(const QString& path, const QByteArray& data, int mode)
{
    return writeWith(
        path,
        [&data](int fd, QString* error) {
            if (Descriptor::writeAll(fd, data)) return true;
            *error = QStringLiteral("write: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        },
        mode);
}

Result writeWith(const QString& path, const Fill& fill, int mode)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.fileName());
    clearStaleTemporaries(folder, target);
    QByteArray pattern = folder + "/." + target + ".XXXXXX";

    Temporaries& t = temporaries();
    int fd = -1;
    {
        // Registered under the lock so that no clearing removes it between its creation and here.
        std::lock_guard guard(t.mutex);
        fd = ::mkstemp(pattern.data());
        if (fd >= 0) t.live.insert(pattern);
    }
    if (fd < 0) return failure(QStringLiteral("create temporary file"), errno);
    struct Unregister {
        Temporaries& t;
        const QByteArray& name;
        ~Unregister()
        {
            std::lock_guard guard(t.mutex);
            t.live.erase(name);
        }
    } unregister{t, pattern};

    auto abandon = [&](const QString& step) {
        const int err = errno;
        ::close(fd);
        ::unlink(pattern.constData());
        return failure(step, err);
    };

    if (::fchmod(fd, mode_t(mode)) != 0) return abandon(QStringLiteral("set mode"));
    if (QString error; !fill(fd, &error)) {
        ::close(fd);
        ::unlink(pattern.constData());
        return Result{false, error};
    }
    if (::fsync(fd) != 0) return abandon(QStringLiteral("flush"));
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        return failure(QStringLiteral("close"), err);
    }
    if (::rename(pattern.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        return failure(QStringLiteral("rename"), err);
    }
    // The rename itself lasts only once the folder is on disk too.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return failure(QStringLiteral("open folder"), errno);
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;  // EINVAL: a file system without it
    const int err = errno;
    ::close(dirFd);
    if (!synced) return failure(QStringLiteral("flush folder"), err);
    return Result{true, {}};
}

Result ensureFolder(const QString& path, int mode)
{
    // Only a folder made here gets `mode`: one that exists is the user's to set.
    if (QFileInfo(path).isDir()) return Result{true, {}};
    if (!QDir().mkpath(path)) return Result{false, QStringLiteral("create folder ") + path};
    if (::chmod(QFile::encodeName(path).constData(), mode_t(mode)) != 0) return failure(QStringLiteral("set folder mode"), errno);
    return Result{true, {}};
}

}  // namespace AtomicFile
