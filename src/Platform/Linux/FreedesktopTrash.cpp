#include "Platform/Linux/FreedesktopTrash.h"

#include "Base/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Code = Workspace::RecycleError::Code;

Workspace::RecycleError trashError(Code code, const QString& description) { return {code, description}; }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

bool lstatPath(const QByteArray& path, struct stat& st) { return ::lstat(path.constData(), &st) == 0; }

// Creates a folder and its missing parents; the folders made get `mode`. True when it exists as a
// real folder (not a link) afterwards.
bool makeFolder(const QByteArray& path, mode_t mode)
{
    struct stat st { };
    if (lstatPath(path, st)) return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeFolder(path.left(slash), mode)) return false;
    if (::mkdir(path.constData(), mode) != 0 && errno != EEXIST) return false;
    return lstatPath(path, st) && S_ISDIR(st.st_mode);
}

// A trash folder of our own: a real folder owned by the user, with files/ and info/ inside.
bool prepareTrash(const QByteArray& trash, unsigned uid)
{
    if (!makeFolder(trash, 0700)) return false;
    struct stat st { };
    if (!lstatPath(trash, st) || !S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
    for (const char* sub : {"/files", "/info"}) {
        const QByteArray folder = trash + sub;
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return false;
        if (!lstatPath(folder, st) || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

// The device of a path, or of its nearest existing ancestor.
bool deviceOf(QByteArray path, dev_t& device)
{
    struct stat st { };
    while (!path.isEmpty()) {
        if (::stat(path.constData(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        const qsizetype slash = path.lastIndexOf('/');
        path = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : "");
        if (path == "/") {
            if (::stat("/", &st) != 0) return false;
            device = st.st_dev;
            return true;
        }
    }
    return false;
}

// The top folder of the file system that holds `parent` (a folder on device `device`).
QByteArray topFolder(QByteArray parent, dev_t device)
{
    while (parent != "/") {
        const qsizetype slash = parent.lastIndexOf('/');
        const QByteArray up = slash > 0 ? parent.left(slash) : QByteArray("/");
        struct stat st { };
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device) return parent;
        parent = up;
    }
    return parent;
}

Workspace::RecycleError fromErrno(int error, const QString& path)
{
    const QString why = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return trashError(Code::permissionDenied, QStringLiteral("没有权限移动“%1”：%2").arg(path, why));
    case EBUSY: return trashError(Code::locked, QStringLiteral("“%1”正在使用中：%2").arg(path, why));
    case ENOENT: return trashError(Code::notFound, QStringLiteral("“%1”不存在").arg(path));
    case EXDEV: return trashError(Code::noTrash, QStringLiteral("“%1”不能移到所在文件系统之外的回收站").arg(path));
    default: return trashError(Code::failed, QStringLiteral("无法移动“%1”：%2").arg(path, why));
    }
}

}  // namespace

FreedesktopTrash::Options FreedesktopTrash::defaultOptions()
{
    Options o;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    o.homeTrash = dataHome + QStringLiteral("/Trash");
    o.uid = ::getuid();
    o.now = QDateTime::currentDateTime();
    return o;
}

QByteArray FreedesktopTrash::infoText(const QByteArray& pathValue, const QDateTime& deletionDate)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + pathValue + QByteArrayLiteral("\nDeletionDate=")
           + deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

std::variant<QString, Workspace::RecycleError> FreedesktopTrash::trash(const QString& given, const Options& options)
{
    if (!QDir::isAbsolutePath(given)) return trashError(Code::failed, QStringLiteral("“%1”不是绝对路径").arg(given));
    const QString path = QDir::cleanPath(given);
    if (path == QLatin1String("/")) return trashError(Code::permissionDenied, QStringLiteral("不能把根文件夹移到回收站"));
    const QByteArray item = encoded(path);
    struct stat itemStat { };
    if (!lstatPath(item, itemStat)) return fromErrno(errno, path);

    const QByteArray parent = item.left(std::max<qsizetype>(item.lastIndexOf('/'), 1));
    const QByteArray homeTrash = encoded(QDir::cleanPath(options.homeTrash));
    dev_t homeDevice = 0;
    QByteArray trash;
    QByteArray pathValue;
    if (deviceOf(homeTrash, homeDevice) && homeDevice == itemStat.st_dev) {
        trash = homeTrash;
        pathValue = QUrl::toPercentEncoding(path, "/");
    } else {
        const QByteArray top = topFolder(parent, itemStat.st_dev);
        const QByteArray shared = (top == "/" ? QByteArray() : top) + "/.Trash";
        struct stat st { };
        const bool sharedUsable = lstatPath(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        const QByteArray uid = QByteArray::number(options.uid);
        trash = sharedUsable ? shared + '/' + uid : (top == "/" ? QByteArray() : top) + "/.Trash-" + uid;
        // Relative to the top folder, as freedesktop.org desktops allow for these trashes.
        const QByteArray relative = top == "/" ? item.mid(1) : item.mid(top.size() + 1);
        pathValue = QUrl::toPercentEncoding(QFile::decodeName(relative), "/");
    }
    if (item == trash || item.startsWith(trash + '/'))
        return trashError(Code::failed, QStringLiteral("“%1”已在回收站中").arg(path));
    if (!prepareTrash(trash, options.uid))
        return trashError(Code::noTrash, QStringLiteral("“%1”所在的文件系统上没有可用的回收站").arg(path));

    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    const QByteArray text = infoText(pathValue, options.now);
    for (int n = 1; n < 100000; ++n) {
        const QByteArray candidate = n == 1 ? name : name + '.' + QByteArray::number(n);
        const QByteArray info = trash + "/info/" + candidate + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return trashError(
                Code::noTrash,
                QStringLiteral("无法在回收站中记录“%1”：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        const QByteArray target = trash + "/files/" + candidate;
        struct stat st { };
        if (lstatPath(target, st)) {  // an item left without its info file: keep it, take another name
            ::close(fd);
            ::unlink(info.constData());
            continue;
        }
        const bool written = Descriptor::writeAll(fd, text);
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            const int error = errno;
            ::unlink(info.constData());
            return trashError(
                Code::noTrash,
                QStringLiteral("无法在回收站中记录“%1”：%2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (::rename(item.constData(), target.constData()) != 0) {
            const int error = errno;
            ::unlink(info.constData());
            return fromErrno(error, path);
        }
        return QFile::decodeName(target);
    }
    return trashError(Code::noTrash, QStringLiteral("回收站中没有可用的名称"));
}
