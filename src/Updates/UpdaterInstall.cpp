// The second half of installing a release: the package's signature, its extraction into a private
// folder, the staged copy and its checks, and the exchange with the installed bundle.

#include "Updates/Updater.h"

#include "Base/Locked.h"
#include "Base/Log.h"
#include "Shared/AppVersion.h"
#include "Updates/UpdateSigning.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t toolOutputLimit = 65536;
constexpr std::size_t toolReadSize = 4096;
const QString tarTool = QStringLiteral("/usr/bin/tar");
const QString copyTool = QStringLiteral("/usr/bin/cp");

std::mutex& fileSystemCallsLock()
{
    static std::mutex lock;
    return lock;
}

Updater::FileSystemCalls& fileSystemCallsSlot()
{
    static Updater::FileSystemCalls calls;
    return calls;
}

int exchangePaths(const QString& a, const QString& b)
{
    {
        std::lock_guard lock(fileSystemCallsLock());
        if (fileSystemCallsSlot().exchange) return fileSystemCallsSlot().exchange(a, b);
    }
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(), RENAME_EXCHANGE);
}

int renamePath(const QString& from, const QString& to)
{
    {
        std::lock_guard lock(fileSystemCallsLock());
        if (fileSystemCallsSlot().rename) return fileSystemCallsSlot().rename(from, to);
    }
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

// Waits for `pid` to end for at most `timeout`; its wait status when it did.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return 0;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A folder made with mode 0700 (its parents as needed); false when it exists already.
bool makePrivateFolder(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
}

// The numbers of the failed checks, as the log line of a refused package shows them.
int statusNumber(UpdateSigning::Status status) { return int(status); }

Updater::Outcome refuse(UpdateSigning::Status status)
{
    // What the signed package holds, said as what it is; the rest is the signature's.
    const auto content = [status](UpdateError error) -> Updater::Outcome {
        Log::app().error(QStringLiteral("新版本的安装包被拒绝：%1").arg(statusNumber(status)));
        return error;
    };
    switch (status) {
    case UpdateSigning::Status::outwardLink: return content(UpdateError::outwardLink());
    case UpdateSigning::Status::setIdBit: return content(UpdateError::setIdBit());
    case UpdateSigning::Status::specialFile: return content(UpdateError::specialFile());
    default: break;
    }
    Log::app().error(QStringLiteral("新版本的签名不对：%1").arg(statusNumber(status)));
    return UpdateError::signature();
}

// Whether a link at `link` (inside `root`) with the target `target` stays inside `root`.
bool linkStaysInside(const QString& root, const QString& link, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/')) return false;
    const QString resolved = QDir::cleanPath(QFileInfo(link).path() + u'/' + target);
    return resolved == root || resolved.startsWith(root + u'/');
}

}  // namespace

void Updater::setFileSystemCalls(FileSystemCalls calls)
{
    std::lock_guard lock(fileSystemCallsLock());
    fileSystemCallsSlot() = std::move(calls);
}

// ---- Tools ----

Updater::Outcome Updater::run(const QString& executable, const QStringList& arguments, int timeout)
{
    const QString name = QFileInfo(executable).fileName();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return UpdateFailure::systemCall(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: tar starts gzip, and every signal goes to both.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> storage;
    storage.push_back(path);
    for (const QString& argument : arguments) storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& item : storage) argv.push_back(item.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return UpdateFailure::systemCall(spawned);
    }

    // The reader drains the pipe while the tool runs and keeps the first 64 KiB.
    Locked<QByteArray> output;
    auto readerDone = std::make_shared<std::atomic<bool>>(false);
    const int readEnd = pipeEnds[0];
    std::thread reader([output, readEnd, readerDone]() mutable {
        char buffer[toolReadSize];
        for (;;) {
            const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            output.withLock([&](QByteArray& kept) {
                const std::size_t room = toolOutputLimit - std::size_t(kept.size());
                kept.append(buffer, qsizetype(std::min(room, std::size_t(got))));
            });
        }
        *readerDone = true;
    });
    // Waits up to `grace` for the reader; when someone else still holds the pipe (a child of the
    // tool), the tool's group is killed so that the reader ends.
    const auto finishReader = [&](std::chrono::milliseconds grace) {
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (!*readerDone && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!*readerDone) ::kill(-pid, SIGKILL);
        reader.join();
        ::close(readEnd);
    };

    std::optional<int> status = waitForExit(pid, std::chrono::seconds(timeout));
    if (!status) {
        ::kill(-pid, SIGTERM);
        status = waitForExit(pid, std::chrono::seconds(2));
        if (!status) {
            ::kill(-pid, SIGKILL);
            waitForExit(pid, std::chrono::seconds(1));
        }
        finishReader(std::chrono::milliseconds(500));
        Log::app().error(QStringLiteral("%1 超时（%2s）").arg(name).arg(timeout));
        return UpdateError::tool(name);
    }
    finishReader(std::chrono::milliseconds(500));
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return std::monostate{};
    const QString text = QString::fromUtf8(output.read());
    Log::app().error(QStringLiteral("%1 失败：%2").arg(name, text));
    return UpdateError::tool(name);
}

// ---- Checks ----

Updater::Outcome Updater::checkSignature(const QString& package, const AppBundle& running)
{
    const QByteArray key = QByteArray::fromBase64(
        running.infoString(QStringLiteral("TovraneUpdateKey")).value_or(QString()).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != UpdateSigning::publicKeySize) return refuse(UpdateSigning::Status::noKey);
    QFile signatureFile(package + QStringLiteral(".sig"));
    if (!signatureFile.open(QIODevice::ReadOnly)) return refuse(UpdateSigning::Status::noSignature);
    const QByteArray signature = signatureFile.read(UpdateSigning::signatureSize + 1);
    const UpdateSigning::Status status = UpdateSigning::verifyFile(package, signature, key);
    if (status != UpdateSigning::Status::accepted) return refuse(status);
    return std::monostate{};
}

Updater::Outcome Updater::checkStagedTree(const QString& bundle)
{
    const QString root = QDir::cleanPath(bundle);
    struct stat info { };
    if (::lstat(QFile::encodeName(root).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return refuse(UpdateSigning::Status::unreadableTree);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return refuse(UpdateSigning::Status::unreadableTree);
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
            if (length < 0) return refuse(UpdateSigning::Status::unreadableTree);
            if (!linkStaysInside(root, path, QFile::decodeName(QByteArray(target, int(length)))))
                return refuse(UpdateSigning::Status::outwardLink);
            continue;
        }
        if (info.st_mode & (S_ISUID | S_ISGID)) return refuse(UpdateSigning::Status::setIdBit);
        if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return refuse(UpdateSigning::Status::specialFile);
    }
    return std::monostate{};
}

// ---- Installing ----

Updater::Outcome Updater::exchange(const QString& staged, const QString& installed, const QString& staging,
                                   const std::optional<QString>& expectedVersion, bool& keepStaging)
{
    const auto readsExpected = [&] {
        const auto version = AppBundle::at(installed).shortVersion();
        return version && (!expectedVersion || AppVersion::normalized(*version) == AppVersion::normalized(*expectedVersion));
    };
    if (exchangePaths(staged, installed) == 0) {
        if (readsExpected()) return std::monostate{};
        // Not what was staged: the old bundle goes back. When it cannot, the staging folder holds
        // the only copy of it and stays.
        if (exchangePaths(staged, installed) != 0) {
            keepStaging = true;
            Log::app().error(QStringLiteral("无法放回原来的 Tovrane，它在“%1”").arg(staged));
        }
        return UpdateError::wrongApp();
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return UpdateFailure::systemCall(error);

    // The file system cannot exchange: two renames, with the old bundle put back when the second
    // fails.
    const QString old = staging + QStringLiteral("/old");
    if (renamePath(installed, old) != 0) return UpdateFailure::systemCall(errno);
    if (renamePath(staged, installed) != 0) {
        const int second = errno;
        if (renamePath(old, installed) != 0) {
            keepStaging = true;
            Log::app().error(QStringLiteral("无法放回原来的 Tovrane，它在“%1”").arg(old));
        }
        return UpdateFailure::systemCall(second);
    }
    if (!readsExpected()) {
        if (renamePath(installed, staged) == 0 && renamePath(old, installed) == 0) return UpdateError::wrongApp();
        keepStaging = true;
        Log::app().error(QStringLiteral("无法放回原来的 Tovrane，它在“%1”").arg(old));
        return UpdateError::wrongApp();
    }
    return std::monostate{};
}

Updater::Outcome Updater::installPackage(const QString& package, const QString& bundlePath,
                                         const std::optional<QString>& expectedVersion, const AppBundle& running,
                                         const QString& temporaryFolder)
{
    const QString installed = QDir::cleanPath(bundlePath);
    const QString parent = QFileInfo(installed).path();
    // 1. The folder of the installed bundle must be writable (also read-only and immutable ones).
    if (::faccessat(AT_FDCWD, QFile::encodeName(parent).constData(), W_OK, AT_EACCESS) != 0)
        return UpdateError::notWritable(parent);

    // Nothing unsigned is ever extracted.
    if (const Outcome signature = checkSignature(package, running); signature.failure()) return signature;

    // 2. The mount folder; from here on the clean-up runs whatever happens.
    const QString mount = temporaryFolder + QStringLiteral("/Tovrane-mount-")
                          + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!makePrivateFolder(mount)) return UpdateFailure::systemCall(errno);
    bool attached = false;
    QString staging;
    bool keepStaging = false;

    const auto steps = [&]() -> Outcome {
        // 3. "Attach": the signed package extracted into the private folder.
        const Outcome extracted = run(tarTool,
                                      {QStringLiteral("--extract"), QStringLiteral("--gzip"), QStringLiteral("--file"), package,
                                       QStringLiteral("--directory"), mount, QStringLiteral("--no-same-owner"),
                                       QStringLiteral("--no-same-permissions")},
                                      60);
        if (extracted.failure()) return extracted;
        attached = true;

        // 4. The first application in name order.
        QDir mounted(mount);
        if (!mounted.exists()) return UpdateFailure::systemCall(ENOENT);
        QString app;
        for (const QString& entry : mounted.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            if (QFileInfo(entry).suffix() == QLatin1String("app")) {
                app = mount + u'/' + entry;
                break;
            }
        }
        if (app.isEmpty()) return UpdateError::noApp();

        // 5. The staging folder beside the installed bundle (one file system for the exchange).
        staging = parent + QStringLiteral("/.Tovrane-staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!makePrivateFolder(staging)) {
            const int error = errno;
            staging.clear();
            return UpdateFailure::systemCall(error);
        }
        const QString staged = staging + u'/' + QFileInfo(installed).fileName();

        // 6. The copy, under the installed bundle's own name.
        const Outcome copied = run(copyTool,
                                   {QStringLiteral("--recursive"), QStringLiteral("--no-dereference"),
                                    QStringLiteral("--preserve=mode,timestamps,links"), app, staged},
                                   60);
        if (copied.failure()) return copied;

        // 7. Nothing in the copy may point or write outside it.
        if (const Outcome tree = checkStagedTree(staged); tree.failure()) return tree;

        // 8. The same program, newer, and the version the feed announced.
        const AppBundle candidate = AppBundle::at(staged);
        const auto identifier = candidate.identifier();
        const auto ownIdentifier = running.identifier();
        const auto version = candidate.shortVersion();
        if (!identifier || !ownIdentifier || *identifier != *ownIdentifier || !version) return UpdateError::wrongApp();
        if (!AppVersion::isNewer(*version, AppVersion::current(running))) return UpdateError::wrongApp();
        if (expectedVersion && AppVersion::normalized(*expectedVersion) != AppVersion::normalized(*version))
            return UpdateError::wrongApp();

        // 9. The exchange.
        return exchange(staged, installed, staging, expectedVersion, keepStaging);
    };
    const Outcome outcome = steps();

    // Clean-up: the staging folder (after an exchange it holds the old bundle), the extracted
    // tree, then the mount folder when it is empty.
    if (!staging.isEmpty() && !keepStaging) QDir(staging).removeRecursively();
    if (attached) {
        const auto detach = [&] {
            QDir mounted(mount);
            bool removed = true;
            for (const QString& entry :
                 mounted.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                const QString path = mount + u'/' + entry;
                const QFileInfo info(path);
                removed = (info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path)) && removed;
            }
            return removed;
        };
        if (!detach()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            detach();
        }
    }
    QDir().rmdir(mount);
    return outcome;
}
