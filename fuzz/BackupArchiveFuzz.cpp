// The backup archive reader: any bytes given as an archive are refused or restored, and whatever
// happens nothing is written outside the store folder and the call's own temporary folders, which
// are gone afterwards; a restore that succeeds leaves only the history's own entries.
#include "Base/Log.h"
#include "ClipboardStore/ClipboardBackup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In memory where the machine has it.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/tovrane-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/tovrane-fuzz-XXXXXX"));
    static const bool ready = [] {
        Log::setSink([](const Log::Record&) {});
        QDir(folder.path()).mkpath(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(folder.filePath(QStringLiteral("tmp"))));
        return true;
    }();
    (void)ready;

    const QString archive = folder.filePath(QStringLiteral("input.zip"));
    const QString store = folder.filePath(QStringLiteral("store/Clipboard"));
    QDir(folder.filePath(QStringLiteral("store"))).removeRecursively();
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Small limits, so that a declared size cannot make one input fill the disk.
    ClipboardBackup::Limits limits;
    limits.maxEntries = 64;
    limits.maxEntrySize = 1 << 20;
    limits.maxJsonSize = 1 << 20;
    limits.maxTotalSize = 4 << 20;
    const ClipboardBackup::Result result = ClipboardBackup::restoreBackup(archive, store, {}, limits);

    const QStringList top = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (top != QStringList({QStringLiteral("input.zip"), QStringLiteral("store"), QStringLiteral("tmp")})
        && top != QStringList({QStringLiteral("input.zip"), QStringLiteral("tmp")}))
        std::abort();  // something was written beside the store folder
    if (!QDir(folder.filePath(QStringLiteral("tmp"))).isEmpty()) std::abort();  // a temporary folder was left
    const QStringList beside = QDir(folder.filePath(QStringLiteral("store")))
                                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!beside.isEmpty() && beside != QStringList{QStringLiteral("Clipboard")}) std::abort();  // a rollback folder was left
    if (result) {
        for (const QString& name : QDir(store).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (name != QStringLiteral("history.json") && name != QStringLiteral("groups.json")
                && name != QStringLiteral("blobs"))
                std::abort();
        if (!QDir(store + QStringLiteral("/blobs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System).isEmpty())
            std::abort();
    }
    return 0;
}
