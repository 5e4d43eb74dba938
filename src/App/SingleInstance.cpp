#include "App/SingleInstance.h"

#include "Base/BoundedFile.h"
#include "Base/InstanceMessage.h"
#include "Base/Log.h"
#include "Shared/PrivateTemporary.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool peerIsThisUser(int fd)
{
    struct ucred credentials { };
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

// The address of the socket at `path`; false when the path does not fit one.
bool socketAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray native = QFile::encodeName(path);
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (native.isEmpty() || std::size_t(native.size()) >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, native.constData(), std::size_t(native.size()));
    return true;
}

// Waits until `fd` is ready for `events` or the deadline passes; whether it became ready.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int got = ::poll(&entry, 1, left < 0 ? -1 : int(std::min<qint64>(left, 60000)));
        if (got > 0) return true;
        if (got < 0 && errno != EINTR) return false;
        if (got == 0 && deadline.hasExpired()) return false;
    }
}

constexpr qsizetype readPiece = 16 * 1024;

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

// One connection of a later launch: its socket, what it sent so far, and the time it has to send
// the rest. The notifier and the timer are its children.
class SingleInstance::Peer : public QObject {
public:
    Peer(int fd, QObject* parent) : QObject(parent), fd(fd) { }
    ~Peer() override
    {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    QSocketNotifier* readable = nullptr;
    QByteArray received;
};

SingleInstance::~SingleInstance()
{
    if (m_listener < 0) return;
    if (m_listening) m_listening->setEnabled(false);
    ::close(m_listener);
    // The lock is still held here, so the socket is this instance's own.
    ::unlink(QFile::encodeName(socketPath()).constData());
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
        bool answered = false;
        if (handOver(message, deadline, &answered)) {
            if (answered) return Outcome::forwarded;
            break;
        }
        QThread::msleep(20);
    }
    m_error = QStringLiteral("Tovrane 已在运行，但在 %1 毫秒内没有应答").arg(timeoutMs);
    return Outcome::noAnswer;
}

bool SingleInstance::handOver(const QByteArray& message, const QDeadlineTimer& deadline, bool* answered) const
{
    sockaddr_un address;
    if (!socketAddress(socketPath(), &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const auto closed = [fd](bool result) {
        ::close(fd);
        return result;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full backlog: the instance is busy, not gone.
        if (errno != EAGAIN && errno != EINPROGRESS) return closed(false);
        if (!waitFor(fd, POLLOUT, deadline)) return closed(false);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return closed(false);
    }
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t put = ::send(fd, message.constData() + sent, std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (put > 0) {
            sent += put;
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) return closed(true);
        } else {
            return closed(true);
        }
    }
    for (;;) {
        char reply = 0;
        const ssize_t got = ::recv(fd, &reply, 1, 0);
        if (got == 1) {
            *answered = reply == acknowledgement;
            return closed(true);
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, deadline)) continue;
        return closed(true);
    }
}

bool SingleInstance::listen()
{
    // No access option is needed: the socket lies in the user's own folder of mode 0700 (checked
    // before the lock was taken), which no one else can enter, and every peer is checked as it
    // connects.
    sockaddr_un address;
    if (!socketAddress(socketPath(), &address)) {
        m_error = QStringLiteral("无法在 %1 监听：路径过长").arg(socketPath());
        return false;
    }
    // Whatever is left at the socket's path belongs to an instance that is gone: we hold the lock.
    ::unlink(address.sun_path);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0) {
        m_error = QStringLiteral("无法在 %1 监听：%2").arg(socketPath(), QString::fromLocal8Bit(std::strerror(errno)));
        if (m_listener >= 0) ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_listening = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if (!peerIsThisUser(fd)) {
            Log::app().error(QStringLiteral("忽略了其他用户发来的启动消息"));
            ::close(fd);
            continue;
        }
        auto* peer = new Peer(fd, this);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(2000, peer, [peer] {
            Log::app().error(QStringLiteral("启动消息不完整，已丢弃"));
            drop(peer);
        });
        peer->readable = new QSocketNotifier(fd, QSocketNotifier::Read, peer);
        connect(peer->readable, &QSocketNotifier::activated, peer, [this, peer] { readFrom(peer); });
        readFrom(peer);
    }
}

void SingleInstance::drop(Peer* peer)
{
    if (peer->fd < 0) return;
    peer->readable->setEnabled(false);
    ::close(peer->fd);
    peer->fd = -1;
    peer->deleteLater();
}

void SingleInstance::readFrom(Peer* peer)
{
    if (peer->fd < 0) return;
    bool ended = false;
    for (;;) {
        // Never more than the longest message and one piece beyond it.
        if (peer->received.size() > 4 + maxMessage) break;
        char buffer[readPiece];
        const ssize_t got = ::recv(peer->fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            peer->received.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (peer->received.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(peer->received.constData());
        if (length > quint32(maxMessage)) {
            Log::app().error(QStringLiteral("启动消息过长（%1 字节），已丢弃").arg(length));
            drop(peer);
            return;
        }
        if (peer->received.size() >= qsizetype(4 + length)) {
            const std::optional<QStringList> arguments = decode(peer->received.mid(4, length));
            if (!arguments) {
                Log::app().error(QStringLiteral("启动消息格式不对，已丢弃"));
                drop(peer);
                return;
            }
            // One byte into a socket nothing was written to yet: never short, never waiting.
            ::send(peer->fd, &acknowledgement, 1, MSG_NOSIGNAL);
            drop(peer);
            if (onReopen) onReopen(*arguments);
            return;
        }
    }
    // The launch hung up before its message was whole.
    if (ended) drop(peer);
}
