#include "ClipboardSync/SyncCacheManager.h"

#include "Base/NoReplaceFile.h"
#include "Shared/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

std::variant<QList<QUrl>, QString> SyncCacheManager::copyToDownloads(const QList<QUrl>& files,
                                                                     const std::optional<QString>& destinationFolder)
{
    QString folder = destinationFolder.value_or(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (folder.isEmpty()) folder = QDir::homePath();
    if (!QDir().mkpath(folder)) return L("无法创建文件夹 %@", folder);
    const QDir dir(folder);
    QList<QUrl> copies;
    for (const QUrl& url : files) {
        QString source = url.toLocalFile();
        while (source.size() > 1 && source.endsWith(QLatin1Char('/'))) source.chop(1);
        // Only the last component of the peer's name is used: the copy stays in the folder.
        QString name = QFileInfo(source).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("file");
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const bool hasExtension = dot > 0 && dot + 1 < name.size() && !QFileInfo(source).isDir();
        const QString stem = hasExtension ? name.left(dot) : name;
        const QString extension = hasExtension ? name.mid(dot) : QString();
        for (int n = 1;; ++n) {
            const QString path =
                dir.filePath(n == 1 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension));
            if (NoReplaceFile::exists(path)) continue;
            const NoReplaceFile::Result result = NoReplaceFile::copy(source, path);
            if (result.outcome == NoReplaceFile::Outcome::exists) continue;
            if (result.outcome == NoReplaceFile::Outcome::failed) return result.error;
            copies.append(QUrl::fromLocalFile(path));
            break;
        }
    }
    return copies;
}
