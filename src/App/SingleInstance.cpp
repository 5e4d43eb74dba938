#include "App/SingleInstance.h"

#include "Base/BoundedFile.h"
#include "Base/InstanceMessage.h"
#include "Base/Log.h"
#include "Shared/PrivateTemporary.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool peerIsThisUser(const QLocalSocket* socket)
{
    struct ucred credentials { };
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

constexpr char acknowledgement = '1';

// Whether another open of the file holds its lock (a live QLockFile holds one on its file).
bool heldByAnother(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// Why what lies at `path` is no lock file: not a regular file, or one that neither starts with
// the process number a lock file begins with nor is held by the process that is writing it.
// Absent when nothing is there or it is a lock file. Never blocks: a FIFO is not opened.
std::optional<QString> notALock(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st { };
    if (::lstat(native.constData(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return QStringLiteral("是符号链接");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("是文件夹");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("不是普通文件");
    const BoundedFile::Opened opened = BoundedFile::open(path, SingleInstance::maxLockFile);
    if (!opened) {
        if (opened.refusal == BoundedFile::Refusal::missing) return std::nullopt;
        if (opened.refusal == BoundedFile::Refusal::tooLarge)
            return QStringLiteral("大于 %1 字节").arg(SingleInstance::maxLockFile);
        return BoundedFile::describe(path, opened.refusal, opened.error, SingleInstance::maxLockFile);
    }
    QByteArray text(opened.size, '\0');
    const ssize_t got = ::read(opened.fd, text.data(), size_t(text.size()));
    text.truncate(got < 0 ? 0 : got);
    const bool held = heldByAnother(opened.fd);
    ::close(opened.fd);
    if (held) return std::nullopt;
    bool number = false;
    const qint64 pid = text.left(text.indexOf('\n')).toLongLong(&number);
    if (number && pid > 0 && text.contains('\n')) return std::nullopt;
    return text.isEmpty() ? QStringLiteral("是空文件") : QStringLiteral("内容不是实例锁");
}

// Whether a live QLockFile holds the lock file at `path` (it keeps a lock on the file while it
// runs); never blocks.
bool lockHeld(const QString& path)
{
    const BoundedFile::Opened opened = BoundedFile::open(path, SingleInstance::maxLockFile);
    if (!opened) return false;
    const bool held = heldByAnother(opened.fd);
    ::close(opened.fd);
    return held;
}

// Moves what lies at `path` aside; the line to log.
QString moveAside(const QString& path, const QString& why)
{
    const QString aside = QStringLiteral("%1.%2.moved-aside").arg(path).arg(QDateTime::currentMSecsSinceEpoch());
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return QStringLiteral("实例锁 %1 %2，且无法移开：%3").arg(path, why, QString::fromLocal8Bit(std::strerror(errno)));
    return QStringLiteral("实例锁 %1 %2，已移到 %3").arg(path, why, aside);
}

}  // namespace

std::optional<QString> SingleInstance::moveAsideUnlessALock(const QString& path)
{
    const std::optional<QString> why = notALock(path);
    if (!why) return std::nullopt;
    return moveAside(path, *why);
}

std::optional<QString> SingleInstance::runtimeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !PrivateTemporary::isPrivateFolder(folder)) return std::nullopt;
    return folder;
}

SingleInstance::SingleInstance(const QString& runtimeFolder, QObject* parent)
    : QObject(parent), m_folder(QDir(runtimeFolder).filePath(QStringLiteral("Tovrane")))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) m_server->close();
}

QString SingleInstance::socketPath() const { return QDir(m_folder).filePath(QStringLiteral("instance.sock")); }

QByteArray SingleInstance::encode(const QStringList& arguments) { return InstanceMessage::encode(arguments); }

std::optional<QStringList> SingleInstance::decode(const QByteArray& body) { return InstanceMessage::decode(body); }

SingleInstance::Outcome SingleInstance::acquire(const QStringList& arguments, int timeoutMs)
{
    if (!QDir().mkpath(m_folder) || !QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !PrivateTemporary::isPrivateFolder(m_folder)) {
        m_error = QStringLiteral("运行文件夹不可用：%1").arg(m_folder);
        return Outcome::failed;
    }
    const QString lockPath = QDir(m_folder).filePath(QStringLiteral("instance.lock"));
    // Something else in the lock's place (left by a crash, another program or a user) would make
    // the lock wait on it or refuse for good: it is moved aside, with one line, and start goes on.
    if (const std::optional<QString> moved = moveAsideUnlessALock(lockPath)) Log::app().error(*moved);
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Only a lock whose process is gone counts as stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        if (!listen()) return Outcome::failed;
        return Outcome::primary;
    }
    if (m_lock->error() == QLockFile::LockFailedError && !lockHeld(lockPath)) {
        // The lock names a process that runs, but no instance holds it (the number now belongs to
        // another program): a moment for one that is just taking it, then it is moved aside.
        QThread::msleep(100);
        if (!lockHeld(lockPath)) {
            struct stat st { };
            if (::lstat(QFile::encodeName(lockPath).constData(), &st) == 0)
                Log::app().error(moveAside(lockPath, QStringLiteral("没有运行中的实例持有它")));
            m_lock = std::make_unique<QLockFile>(lockPath);
            m_lock->setStaleLockTime(0);
            if (m_lock->tryLock(0)) {
                if (!listen()) return Outcome::failed;
                return Outcome::primary;
            }
        }
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_error = QStringLiteral("无法获取实例锁：%1").arg(m_folder);
        return Outcome::failed;
    }

    // Another instance holds the lock: it may still be starting, so keep trying until the deadline.
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray message = encode(arguments);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(deadline.remainingTime()))) {
            QThread::msleep(20);
            continue;
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) break;
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(int(deadline.remainingTime()))) { }
        if (socket.read(1) == QByteArray(1, acknowledgement)) return Outcome::forwarded;
        break;
    }
    m_error = QStringLiteral("Tovrane 已在运行，但在 %1 毫秒内没有应答").arg(timeoutMs);
    return Outcome::noAnswer;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // No access option: the socket lies in the user's own folder of mode 0700 (checked before the
    // lock was taken), which no one else can enter, and every peer is checked as it connects. The
    // option would make the socket in a temporary folder and rename it, two more folder writes on
    // every start.
    // Whatever is left at the socket's path belongs to an instance that is gone: we hold the lock.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_error = QStringLiteral("无法在 %1 监听：%2").arg(socketPath(), m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (!peerIsThisUser(socket)) {
            Log::app().error(QStringLiteral("忽略了其他用户发来的启动消息"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(2000, socket, [socket] {
            Log::app().error(QStringLiteral("启动消息不完整，已丢弃"));
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < 4) return;
    QByteArray head = socket->peek(4);
    const quint32 length = qFromBigEndian<quint32>(head.constData());
    if (length > quint32(maxMessage)) {
        Log::app().error(QStringLiteral("启动消息过长（%1 字节），已丢弃").arg(length));
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + length)) return;
    socket->read(4);
    const std::optional<QStringList> arguments = decode(socket->read(length));
    if (!arguments) {
        Log::app().error(QStringLiteral("启动消息格式不对，已丢弃"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(QByteArray(1, acknowledgement));
    socket->flush();
    socket->disconnectFromServer();
    if (onReopen) onReopen(*arguments);
}
