// The user's "user-dirs.dirs" as file search reads it for its folder aliases: any text gives a
// table without a crash, every alias leading to a folder name that is not empty.
#include "FileSearch/Index/FileMatcher.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const FileMatcher::Aliases aliases = FileMatcher::folderAliasesFrom(text, QStringLiteral("/home/user"));
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        if (it.key().isEmpty()) std::abort();
    return 0;
}
