#include "Platform/Linux/FileUserDefaults.h"

#include "Base/AtomicFile.h"
#include "Base/BoundedFile.h"
#include "Base/Json.h"
#include "Base/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

FileUserDefaults::FileUserDefaults(QString path, Scheduler& scheduler)
    : m_path(std::move(path)), m_queue(QStringLiteral("Tovrane.UserDefaults"), scheduler)
{
    load();
}

FileUserDefaults::~FileUserDefaults() { flush(); }

QString FileUserDefaults::moveAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 10'000; ++n) {
        const QString aside = path + QStringLiteral(".damaged") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QByteArray to = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system without the no-replace rename: check, then rename.
        struct stat st { };
        if (::lstat(to.constData(), &st) == 0) continue;
        return ::rename(from.constData(), to.constData()) == 0 ? aside : QString();
    }
    return {};
}

void FileUserDefaults::load()
{
    // Read on the main thread before anything runs: a FIFO or a device in place of the file must not
    // hold the start, nor a huge file fill the memory. A link is followed: the file is the user's
    // own, and keeping it elsewhere (a dotfiles folder) is the user's choice.
    BoundedFile::Contents contents = BoundedFile::read(m_path, fileLimit, BoundedFile::Links::followed);
    if (contents.missing()) return;
    const std::optional<QByteArray>& bytes = contents.data;
    // A document that cannot be used is kept for the user, never written over: moved aside, or
    // when even that fails, nothing is saved during this run.
    const auto setAside = [this](const QString& state) {
        const QString aside = moveAside(m_path);
        m_savesRefused = aside.isEmpty();
        if (m_savesRefused)
            Log::app().error(QStringLiteral("用户设置%1，也无法移开，本次运行不保存设置：%2").arg(state, m_path));
        else
            Log::app().error(QStringLiteral("用户设置%1，已移到：%2").arg(state, aside));
    };
    if (!bytes) {
        // Its mode, its owner, a folder, a FIFO or a link in its place, its size.
        setAside(QStringLiteral("无法读取（%1）").arg(contents.description));
        return;
    }
    const auto document = JsonIO::parse(*bytes);
    if (!document || !document->is_object()) {
        setAside(QStringLiteral("已损坏"));
        return;
    }
    std::map<QString, Json> values;
    for (auto it = document->begin(); it != document->end(); ++it) values.emplace(QString::fromStdString(it.key()), it.value());
    replaceAll(std::move(values));
}

QString FileUserDefaults::defaultPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/Tovrane/") + QString::fromLatin1(Log::subsystem) + QStringLiteral(".json");
}

void FileUserDefaults::changed()
{
    m_changes.fetch_add(1);
    if (m_writeScheduled.exchange(true)) return;  // the write already waiting takes this change too
    m_queue.after(coalescing, [this] {
        m_writeScheduled.store(false);
        writeIfChanged();
    });
}

bool FileUserDefaults::flush()
{
    if (m_queue.isCurrent())
        writeIfChanged();
    else
        m_queue.sync([this] { writeIfChanged(); });
    return m_stored.load() == m_changes.load();
}

void FileUserDefaults::writeIfChanged()
{
    // Only this queue writes, so the table is read and the file written without holding anything
    // a caller of set() waits for, except for the moment the table is copied.
    const std::uint64_t changes = m_changes.load();
    if (changes == m_stored.load()) return;
    if (m_savesRefused) {
        Log::app().error(QStringLiteral("用户设置未保存：%1 存在但无法读取，不覆盖它").arg(m_path));
        return;
    }
    const auto bytes = JsonIO::dump(snapshot());
    if (!bytes) {
        Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(QStringLiteral("无法编码")));
        return;
    }
    if (!m_folderReady) {
        if (auto made = AtomicFile::ensureFolder(QFileInfo(m_path).absolutePath()); !made) {
            Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(made.error));
            return;
        }
        m_folderReady = true;
    }
    if (auto written = AtomicFile::write(m_path, *bytes, AtomicFile::ownerReadWrite); !written) {
        // Tried again with the next change, or the flush at the end; the old file stays whole.
        Log::app().error(QStringLiteral("用户设置保存失败：%1").arg(written.error));
        m_folderReady = false;  // it may have gone
        return;
    }
    m_stored.store(changes);
}
