#include "ClipboardStore/RemoteFileInfo.h"

#include <QSet>

QStringList RemoteFileInfo::topLevelNames() const
{
    QStringList result;
    QSet<QString> taken;
    for (const SharedFileEntry& entry : entries) {
        const QStringList pieces = entry.relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString name = pieces.isEmpty() ? entry.relativePath : pieces.first();
        if (name.isEmpty() || taken.contains(name)) continue;
        taken.insert(name);
        result.append(name);
    }
    return result;
}
