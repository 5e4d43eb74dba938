#include "ClipboardSync/SyncIdentityStore.h"

#include "Base/AtomicFile.h"
#include "Base/BoundedFile.h"
#include "Base/Log.h"
#include "Base/WriteAll.h"
#include "ClipboardSync/SyncCrypto.h"
#include "ClipboardSync/SyncOwnerFolder.h"
#include "Shared/AppFolders.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than any identity file holds (a known device takes about 200 bytes).
constexpr qint64 identityFileLimit = 16 * 1024 * 1024;

void logIdentitySaveFailure(const QString& description)
{
    Log::sync().error(QStringLiteral("保存剪贴板共享身份失败：%1").arg(description));
}

// A clear the compiler cannot leave out (as the cryptography library's cleanse), without
// loading that library: the identity is read, and a new one written, at every start.
void wipeFileBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached()) ::explicit_bzero(bytes.data(), size_t(bytes.size()));
}

enum class FileState { missing, unusable, usable };

struct ReadOutcome {
    FileState state = FileState::missing;
    SyncIdentity identity;
    QString refusal;  // why an unusable file was not read, for the line that logs it
};

// Read at start even while sharing is off: a FIFO in place of the file or a huge file is refused
// unread (see BoundedFile), and moved aside as a damaged file is.
ReadOutcome readIdentityFile(const QString& path)
{
    BoundedFile::Contents contents = BoundedFile::read(path, identityFileLimit);
    if (!contents.data) {
        // A folder that is not there, or a file standing where the folder should be: no file.
        if (contents.missing()) return {FileState::missing, {}, {}};
        return {FileState::unusable, {}, contents.description};
    }
    QByteArray& bytes = *contents.data;
    SyncDecoded<SyncIdentity> decoded = SyncIdentity::fromFileBytes(bytes);
    wipeFileBytes(bytes);
    if (!decoded || !decoded->isUsable()) return {FileState::unusable, {}, {}};
    return {FileState::usable, std::move(decoded.value()), {}};
}

// Renames without replacing anything at the target; false with errno set when it did not move.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link claims the name atomically.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

std::optional<SyncIdentity> freshIdentity()
{
    std::optional<QByteArray> key = VoskSyncCrypto::randomBytes(32);
    if (!key) return std::nullopt;  // logged by randomBytes
    SyncIdentity identity;
    identity.deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    identity.groupKey = std::move(*key);
    return identity;
}

// What a session gets when the system cannot give random bytes: an id and no key, so that no
// connection is made with it.
SyncIdentity identityWithoutKey()
{
    SyncIdentity identity;
    identity.deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    return identity;
}

// Writes the identity file whole, owner-only, in an owner-only folder made when missing; failures
// are logged. Runs on the caller's thread or on the store's writer; touches no store state.
void writeIdentityFile(const QString& directory, const QString& path, QByteArray bytes,
                       const std::function<void(int fd)>& beforeReplace)
{
    if (const std::optional<QString> failure = SyncOwnerFolder::create(directory)) {
        wipeFileBytes(bytes);
        logIdentitySaveFailure(*failure);
        return;
    }
    // The temporary file is created owner-only before any byte goes in, so the key is never
    // readable by others, not even for a moment.
    const AtomicFile::Result result = AtomicFile::writeWith(
        path,
        [&](int fd, QString* error) {
            if (!Descriptor::writeAll(fd, bytes)) {
                *error = QStringLiteral("write: ") + QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (beforeReplace) beforeReplace(fd);
            return true;
        },
        AtomicFile::ownerReadWrite);
    wipeFileBytes(bytes);
    if (!result) logIdentitySaveFailure(result.error);
}

}  // namespace

SyncIdentityStore::SyncIdentityStore(std::optional<QString> directory, const Clock& clock) : m_clock(clock)
{
    if (directory && !directory->isEmpty())
        m_directory = std::move(directory);
    else if (const std::optional<QString> support = AppFolders::applicationSupport())
        m_directory = *support + QStringLiteral("/Sync");
}

QString SyncIdentityStore::filePath() const { return *m_directory + QLatin1Char('/') + QLatin1String(fileName); }

void SyncIdentityStore::noteMemoryOnly()
{
    if (m_notedMemoryOnly) return;
    m_notedMemoryOnly = true;
    Log::sync().error(QStringLiteral("没有可用的应用数据文件夹，剪贴板共享身份只保存在本次运行的内存中"));
}

SyncIdentity SyncIdentityStore::loadOrCreate()
{
    if (!m_directory) {
        noteMemoryOnly();
        if (!m_memory) {
            std::optional<SyncIdentity> fresh = freshIdentity();
            if (!fresh) return identityWithoutKey();
            m_memory = std::move(*fresh);
        }
        return *m_memory;
    }

    waitForPendingSave();
    ReadOutcome read = readIdentityFile(filePath());
    if (read.state == FileState::usable) return std::move(read.identity);

    std::optional<SyncIdentity> fresh = freshIdentity();
    // Without random bytes there is no key to give out; the file stays as it is.
    if (!fresh) return identityWithoutKey();
    if (read.state == FileState::unusable && !keepDamagedFile(read.refusal)) return std::move(*fresh);
    // Written off the caller's thread: two flushes to the disk that a start need not wait for.
    saveInBackground(*fresh);
    return std::move(*fresh);
}

bool SyncIdentityStore::keepDamagedFile(const QString& refusal)
{
    const QByteArray from = QFile::encodeName(filePath());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.wallNow().time_since_epoch());
    const QString stamp = QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = filePath() + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; n <= 100; ++n) {
        const QString target = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        const QByteArray to = QFile::encodeName(target);
        if (!renameNoReplace(from, to)) {
            if (errno == EEXIST) continue;
            Log::sync().error(QStringLiteral("剪贴板共享身份文件无法使用，也无法移走（%1），已保留原文件，本次使用新的身份")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        struct stat st { };
        if (::lstat(to.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(to.constData(), 0600);
        Log::sync().error(QStringLiteral("剪贴板共享身份文件无法使用%1，已移至 %2，并新建了身份")
                              .arg(refusal.isEmpty() ? QString() : QStringLiteral("（%1）").arg(refusal), target));
        return true;
    }
    Log::sync().error(QStringLiteral("剪贴板共享身份文件无法使用，也无法移走（名称已被占用），已保留原文件，本次使用新的身份"));
    return false;
}

void SyncIdentityStore::save(const SyncIdentity& identity)
{
    if (!m_directory) {
        noteMemoryOnly();
        m_memory = identity;
        return;
    }
    // A fresh identity still being written goes to the file first, so this one replaces it.
    waitForPendingSave();
    writeIdentityFile(*m_directory, filePath(), identity.toFileBytes(), beforeReplace);
}

void SyncIdentityStore::saveInBackground(const SyncIdentity& identity)
{
    if (!m_writer) m_writer = std::make_unique<SerialQueue>(QStringLiteral("Tovrane.SyncIdentity"), QualityOfService::utility);
    m_pendingSave = true;
    // Everything the write needs is copied: it may run while the store's caller goes on.
    m_writer->async([directory = *m_directory, path = filePath(), bytes = identity.toFileBytes(),
                     hook = beforeReplace]() mutable { writeIdentityFile(directory, path, std::move(bytes), hook); });
}

bool SyncIdentityStore::waitForPendingSave(Duration timeout)
{
    if (!m_pendingSave) return true;
    if (!m_writer->sync([] {}, timeout)) {
        Log::sync().error(QStringLiteral("保存剪贴板共享身份失败：写入未能在时限内完成"));
        return false;
    }
    m_pendingSave = false;
    return true;
}

SyncIdentityStore::~SyncIdentityStore()
{
    // The queue's end finishes a write still under way: the identity handed out is on disk.
    m_writer.reset();
}
