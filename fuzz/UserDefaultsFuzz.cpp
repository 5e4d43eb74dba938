// The user-defaults file: any bytes in the file start the defaults (empty, with the file moved
// aside, when unusable), every typed reader answers for every key, and a change saves.
#include "Base/Json.h"
#include "Base/Log.h"
#include "Base/Scheduler.h"
#include "Platform/Linux/FileUserDefaults.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In memory where the machine has it: each input is written and flushed to disk.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/tovrane-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/tovrane-fuzz-XXXXXX"));
    static const bool quiet = [] {
        Log::setSink([](const Log::Record&) {});
        return true;
    }();
    (void)quiet;
    QDir dir(folder.path());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    FakeScheduler clock;
    FileUserDefaults defaults(path, clock);
    for (const QString& key : defaults.keys()) {
        (void)defaults.boolean(key);
        (void)defaults.integer(key);
        (void)defaults.number(key);
        (void)defaults.string(key);
        (void)defaults.data(key);
        (void)defaults.date(key);
        (void)defaults.stringList(key);
        (void)defaults.dictionary(key);
    }
    defaults.setBool(QStringLiteral("fuzz"), true);
    if (!defaults.flush()) std::abort();  // whatever was read, the next change saves
    return 0;
}
