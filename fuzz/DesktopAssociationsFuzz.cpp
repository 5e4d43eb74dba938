// Desktop entries and mimeapps.list files, both other programs' text: the input up to its first NUL
// is an entry (installed as "fuzz.desktop"), the rest a mimeapps.list. Reading them never fails
// hard, the applications found are only entries of the fuzzed folder, and a document's name never
// changes how many arguments the entry's command line has.
#include "Base/Log.h"
#include "Platform/Linux/DesktopEntries.h"
#include "Platform/Linux/DesktopExec.h"
#include "Platform/Linux/MimeAssociations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/tovrane-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/tovrane-fuzz-XXXXXX"));
    static const bool quiet = [] {
        Log::setSink([](const Log::Record&) {});
        return true;
    }();
    (void)quiet;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QString applications = folder.filePath(QStringLiteral("data/applications"));
    QDir().mkpath(applications);
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("fuzz.desktop"), nul < 0 ? input : input.left(nul)},
                                      std::pair{QStringLiteral("mimeapps.list"), nul < 0 ? QByteArray() : input.mid(nul + 1)}}) {
        QFile file(applications + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(bytes);
    }

    if (const auto entry = DesktopEntries::read(applications + QStringLiteral("/fuzz.desktop"))) {
        // The file name never changes how many arguments there are.
        const QString exec = entry->values.value(QStringLiteral("Exec"));
        auto expanded = [&](const QString& document) {
            return DesktopExec::expand(exec, {{QUrl::fromLocalFile(document)}, entry->icon(), entry->name(QLocale()), QString()});
        };
        const auto plain = expanded(QStringLiteral("/tmp/x"));
        const auto hostile = expanded(QStringLiteral("/tmp/a b;$(x)'q' \"c\" %f.txt"));
        if (plain.has_value() != hostile.has_value()) std::abort();
        if (plain && (plain->program.isEmpty() || plain->arguments.size() != hostile->arguments.size())) std::abort();
    }

    MimeAssociations associations([root = folder.path()] {
        MimeAssociations::Environment e;
        e.configHome = root + QStringLiteral("/config");
        e.dataFolders = {root + QStringLiteral("/data")};
        return e;
    });
    for (const QString& type :
         {QStringLiteral("text/plain"), QStringLiteral("image/png"), QStringLiteral("x-scheme-handler/https")}) {
        for (const QString& path : associations.applications(type))
            if (path != applications + QStringLiteral("/fuzz.desktop")) std::abort();
        if (const auto found = associations.defaultApplication(type))
            if (*found != applications + QStringLiteral("/fuzz.desktop")) std::abort();
    }
    return 0;
}
